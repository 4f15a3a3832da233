/*
 * Sets up and runs the modal folder dialog, with the setup kept apart from exec() so that it can
 * be applied to a dialog without showing it.
 */
#include "shell/bench_folder_dialog.h"

#include <QFileDialog>

void SetUpBenchFolderDialog(QFileDialog& dialog, const QString& start) {
    dialog.setWindowTitle(QStringLiteral("Choose the bench folder (the folder with PVTool.ini)"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setDirectory(start);
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Open bench"));
}

QString ChooseBenchFolderWithDialog(const QString& start) {
    QFileDialog dialog;
    SetUpBenchFolderDialog(dialog, start);
    // Cancelling and accepting without a selection look the same to the caller.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return QString();
    }
    return dialog.selectedFiles().constFirst();
}
