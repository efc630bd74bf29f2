/*
 * Implements the dialog service around one entry point, Show, for which each public helper builds
 * a TDialogRequest. A process-wide responder, kept in a function-local static, answers instead of
 * Qt while it is set. TScopedResponder installs one and puts the previous one back, so guards can
 * nest. Without a responder, each kind maps to one Qt dialog or QDesktopServices call, and the
 * reply's Answer stays Ok unless that kind sets it.
 */
#include "app/dialog_service.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>

namespace corvell {

namespace {

// Constructed on first use and empty until a TScopedResponder sets it.
TDialogService::TResponder& Responder() {
  static TDialogService::TResponder responder;
  return responder;
}

}  // namespace

// Moves the current responder out before installing the new one. Nested guards restore correctly
// when they are destroyed in reverse order.
TDialogService::TScopedResponder::TScopedResponder(TResponder responder)
    : previous_(std::move(Responder())) {
  Responder() = std::move(responder);
}

TDialogService::TScopedResponder::~TScopedResponder() {
  Responder() = std::move(previous_);
}

QString TDialogService::Caption() {
  return QCoreApplication::translate("TMainApp", "TolvexzAzi视频转换器 2.0.1");
}

TDialogReply TDialogService::Show(QWidget* parent, const TDialogRequest& request) {
  // A set responder handles every kind, OpenUrl included, and its reply is returned as given,
  // without the Cancel step below.
  if (Responder()) return Responder()(request);
  TDialogReply reply;
  switch (request.Kind) {
    case TDialogKind::Message:
    case TDialogKind::Warning: {
      QMessageBox box(
          request.Kind == TDialogKind::Warning ? QMessageBox::Warning : QMessageBox::NoIcon,
          request.Caption, request.Text, QMessageBox::Ok, parent);
      box.exec();
      break;
    }
    case TDialogKind::Confirm:
      // No is the default button, so Return alone answers No.
      reply.Answer = QMessageBox::question(parent, request.Caption, request.Text,
                                           QMessageBox::Yes | QMessageBox::No,
                                           QMessageBox::No) == QMessageBox::Yes
                         ? TDialogAnswer::Yes
                         : TDialogAnswer::No;
      break;
    case TDialogKind::OpenFiles: {
      // Resizable, several files, no read-only box (Qt's dialog has none).
      reply.Paths = QFileDialog::getOpenFileNames(parent, request.Caption, QString(), request.Text);
      break;
    }
    case TDialogKind::ChooseFolder: {
      const QString folder =
          QFileDialog::getExistingDirectory(parent, request.Caption, request.Text);
      if (!folder.isEmpty()) reply.Paths << folder;
      break;
    }
    case TDialogKind::OpenUrl:
      // Only OpenUrl reports failure, as Cancel; OpenInDesktop turns that into a warning.
      if (!QDesktopServices::openUrl(request.Url)) reply.Answer = TDialogAnswer::Cancel;
      break;
  }
  // The choosers report a cancel both through empty Paths and through Cancel, so callers may check
  // either.
  if ((request.Kind == TDialogKind::OpenFiles || request.Kind == TDialogKind::ChooseFolder) &&
      reply.Paths.isEmpty()) {
    reply.Answer = TDialogAnswer::Cancel;
  }
  return reply;
}

void TDialogService::Message(QWidget* parent, const QString& text) {
  Show(parent, {TDialogKind::Message, Caption(), text, QUrl()});
}

void TDialogService::Warning(QWidget* parent, const QString& caption, const QString& text) {
  Show(parent, {TDialogKind::Warning, caption, text, QUrl()});
}

bool TDialogService::Confirm(QWidget* parent, const QString& text) {
  return Show(parent, {TDialogKind::Confirm, Caption(), text, QUrl()}).Answer == TDialogAnswer::Yes;
}

QStringList TDialogService::OpenFiles(QWidget* parent, const QString& filter) {
  return Show(parent, {TDialogKind::OpenFiles, QString(), filter, QUrl()}).Paths;
}

bool TDialogService::OpenInDesktop(QWidget* parent, const QUrl& url, const QString& failure) {
  // The request text is the local path for file URLs and the full address otherwise. The same text
  // fills the warning's %1.
  const QString where = url.isLocalFile() ? url.toLocalFile() : url.toString();
  if (Show(parent, {TDialogKind::OpenUrl, Caption(), where, url}).Answer == TDialogAnswer::Ok) {
    return true;
  }
  Warning(parent, Caption(), failure.arg(where));
  return false;
}

QString TDialogService::ChooseFolder(QWidget* parent, const QString& caption,
                                     const QString& start) {
  const QStringList paths = Show(parent, {TDialogKind::ChooseFolder, caption, start, QUrl()}).Paths;
  // Only the first path counts, even if a responder returns several.
  return paths.isEmpty() ? QString() : paths.front();
}

}  // namespace corvell
