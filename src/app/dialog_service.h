#pragma once

// Every message box and file or folder chooser of the program goes through here, so that one
// place decides how they are shown and tests can answer them without a person at the screen.

#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

class QWidget;

namespace corvell {

enum class TDialogKind { Message, Warning, Confirm, OpenFiles, ChooseFolder, OpenUrl };
enum class TDialogAnswer { Ok, Yes, No, Cancel };

struct TDialogRequest {
  TDialogKind Kind = TDialogKind::Message;
  QString Caption;
  QString Text;  // the message; the name filter of OpenFiles; the start folder of ChooseFolder
  QUrl Url;      // the folder or page of OpenUrl
};

struct TDialogReply {
  // OpenUrl: Ok when a program of the desktop took the folder or page, Cancel when none did.
  TDialogAnswer Answer = TDialogAnswer::Ok;
  QStringList Paths;  // chosen files or folder; empty when cancelled
};

class TDialogService {
 public:
  using TResponder = std::function<TDialogReply(const TDialogRequest&)>;

  // A plain box with an OK button.
  static void Message(QWidget* parent, const QString& text);
  // A box with a warning icon and an OK button.
  static void Warning(QWidget* parent, const QString& caption, const QString& text);
  // A question with Yes and No; true for Yes.
  static bool Confirm(QWidget* parent, const QString& text);
  // Existing files, several at once; `filter` in Qt's form ("Name (*.a *.b);;..."). Empty when
  // cancelled.
  static QStringList OpenFiles(QWidget* parent, const QString& filter);
  // An existing folder; empty when cancelled.
  static QString ChooseFolder(QWidget* parent, const QString& caption, const QString& start);

  // Shows a folder or a page with the desktop's program for it. When the desktop has none, a
  // warning says so: `failure` with the folder's path or the page's address for its "%1".
  // True when a program took it.
  static bool OpenInDesktop(QWidget* parent, const QUrl& url, const QString& failure);

  // The application title: the main window's caption and the caption of every box.
  static QString Caption();

  // Answers every box and chooser instead of the screen while the guard lives (tests).
  class TScopedResponder {
   public:
    explicit TScopedResponder(TResponder responder);
    ~TScopedResponder();
    TScopedResponder(const TScopedResponder&) = delete;
    TScopedResponder& operator=(const TScopedResponder&) = delete;

   private:
    TResponder previous_;
  };

 private:
  static TDialogReply Show(QWidget* parent, const TDialogRequest& request);
};

}  // namespace corvell
