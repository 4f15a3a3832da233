/*
 * Runs the file dialogs and picks the folder each one opens in. ChooseFileWithDialog has
 * ApplyFileRequest set up the dialog, which recalls the folder for the request's key and passes it
 * through ProposedFolder; an accepted choice goes to RememberChosenFolder. The callbacks sit in
 * the global g_memory, and each is tested before use because it may be unset.
 */
#include "ui/file_request.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace {

FolderMemory g_memory;

struct FolderKind {
    const char* suffix;
    const char* key;
};
constexpr FolderKind kFolderKinds[] = {
    {"pvreg", "DumpFolder"},
    {"ini", "IniFolder"},
    {"png", "ChartFolder"},
};

}  // namespace

void SetFolderMemory(FolderMemory memory) {
    g_memory = std::move(memory);
}

const char* FolderKey(const FileRequest& request) {
    for (const FolderKind& kind : kFolderKinds) {
        // The suffix is compared without regard to case but must have no leading dot: "PNG" finds
        // "ChartFolder", ".png" finds nothing.
        if (request.defaultSuffix.compare(QLatin1String(kind.suffix), Qt::CaseInsensitive) == 0) {
            return kind.key;
        }
    }
    return nullptr;
}

void RememberChosenFolder(const FileRequest& request, const QString& chosen) {
    const char* key = FolderKey(request);
    if (key != nullptr && g_memory.remember && !chosen.isEmpty()) {
        // Stores the folder without the file name: "/work/b/out/run.pvreg" is remembered as
        // "/work/b/out".
        g_memory.remember(key, QFileInfo(chosen).absolutePath());
    }
}

QString ProposedFolder(const QString& remembered) {
    const QString working = QDir::current().absolutePath();
    if (remembered.isEmpty() || !QDir(remembered).exists()) {
        return working;
    }
    if (g_memory.isBench) {
        // The nearest bench folder at or above it: another bench's, or this one's.
        QDir at(QDir(remembered).absolutePath());
        do {
            // Tested before isBench, since the working folder may itself be a bench and folders
            // under it must stay acceptable. With "/work/b" as working folder, "/work/b/out" is
            // kept, while "/work/a/dumps" is refused once the climb reaches a bench at "/work/a".
            // At the root cdUp fails and ends the loop.
            if (at.absolutePath() == working) {
                break;
            }
            if (g_memory.isBench(at.absolutePath())) {
                return working;
            }
        } while (at.cdUp());
    }
    return remembered;
}

void ApplyFileRequest(QFileDialog& dialog, const FileRequest& request) {
    const bool save = request.mode == FileRequest::Save;
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    dialog.setNameFilter(request.filter);
    dialog.setDefaultSuffix(request.defaultSuffix);
    // The working folder unless the kind has a folder of its own: never the folder another
    // kind's dialog was left in, which Qt would carry over.
    QString folder = QDir::currentPath();
    const char* key = FolderKey(request);
    if (key != nullptr && g_memory.recall) {
        const QString remembered = g_memory.recall(key);
        folder = ProposedFolder(remembered);
        // ProposedFolder also turns down a folder that no longer exists, and that one must not be
        // offered in the history.
        if (folder != remembered && !remembered.isEmpty() && QDir(remembered).exists()) {
            dialog.setHistory({remembered});  // still a step away
        }
    }
    dialog.setDirectory(folder);
    if (!request.proposedName.isEmpty()) {
        dialog.selectFile(request.proposedName);
    }
}

QString ChooseFileWithDialog(QWidget* parent, const FileRequest& request) {
    QFileDialog dialog(parent);
    ApplyFileRequest(dialog, request);
    // Cancelling returns before anything is remembered, so the folder of the last accepted choice
    // stays.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return QString();
    }
    const QString chosen = dialog.selectedFiles().constFirst();
    RememberChosenFolder(request, chosen);
    return chosen;
}
