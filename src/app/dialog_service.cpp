#include "app/dialog_service.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QMessageBox>

namespace corvell {

namespace {

TDialogService::TResponder& Responder() {
  static TDialogService::TResponder responder;
  return responder;
}

}  // namespace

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
  }
  if ((request.Kind == TDialogKind::OpenFiles || request.Kind == TDialogKind::ChooseFolder) &&
      reply.Paths.isEmpty()) {
    reply.Answer = TDialogAnswer::Cancel;
  }
  return reply;
}

void TDialogService::Message(QWidget* parent, const QString& text) {
  Show(parent, {TDialogKind::Message, Caption(), text});
}

void TDialogService::Warning(QWidget* parent, const QString& caption, const QString& text) {
  Show(parent, {TDialogKind::Warning, caption, text});
}

bool TDialogService::Confirm(QWidget* parent, const QString& text) {
  return Show(parent, {TDialogKind::Confirm, Caption(), text}).Answer == TDialogAnswer::Yes;
}

QStringList TDialogService::OpenFiles(QWidget* parent, const QString& filter) {
  return Show(parent, {TDialogKind::OpenFiles, QString(), filter}).Paths;
}

QString TDialogService::ChooseFolder(QWidget* parent, const QString& caption,
                                     const QString& start) {
  const QStringList paths = Show(parent, {TDialogKind::ChooseFolder, caption, start}).Paths;
  return paths.isEmpty() ? QString() : paths.front();
}

}  // namespace corvell
