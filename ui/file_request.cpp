#include "ui/file_request.h"

#include <QFileDialog>

void ApplyFileRequest(QFileDialog& dialog, const FileRequest& request) {
    const bool save = request.mode == FileRequest::Save;
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    dialog.setNameFilter(request.filter);
    dialog.setDefaultSuffix(request.defaultSuffix);
    if (!request.proposedName.isEmpty()) {
        dialog.selectFile(request.proposedName);
    }
}

QString ChooseFileWithDialog(QWidget* parent, const FileRequest& request) {
    QFileDialog dialog(parent);
    ApplyFileRequest(dialog, request);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return QString();
    }
    return dialog.selectedFiles().constFirst();
}
