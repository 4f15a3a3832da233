#pragma once

#include <QString>
#include <functional>

class QFileDialog;
class QWidget;

// What a page asks of a file dialog. Pages ask through a FileChooser, so tests answer without
// a modal dialog.
struct FileRequest {
    enum Mode {
        Open,  // only an existing file
        Save,  // asks before overwriting an existing file
    };
    Mode mode = Open;
    QString filter;         // Qt's form: "pvreg Files (*.pvreg);;All Files (*)"
    QString defaultSuffix;  // added to a name typed without one
    QString proposedName;   // the name the dialog starts with; may be empty
};

// The chosen path, or an empty text when the user cancels.
using FileChooser = std::function<QString(QWidget* parent, const FileRequest& request)>;

// Where the file dialogs were last, one folder per kind of file, kept by the program in its
// settings: dump files (.pvreg) under "DumpFolder", INI files under "IniFolder", chart
// pictures (.png) under "ChartFolder". Unset (as in tests that do not set it), dialogs start
// in the working folder and remember nothing.
//
// A remembered folder that belongs to another bench (it, or a folder above it, is a bench
// folder, and not the working one) is not where the dialog opens: a user who changed bench
// looks in the new bench's folder first, the working folder, and finds the remembered one in
// the dialog's history.
struct FolderMemory {
    std::function<QString(const char* key)> recall;  // empty text: nothing remembered
    std::function<void(const char* key, const QString& folder)> remember;
    // Whether a folder is a bench folder (holds the bench's INI file); unset: none is.
    std::function<bool(const QString& folder)> isBench;
};
void SetFolderMemory(FolderMemory memory);

// The settings key of the request's kind of file, from its default suffix; nullptr for a kind
// that is not remembered.
const char* FolderKey(const FileRequest& request);

// Remembers the folder of a path chosen for the request.
void RememberChosenFolder(const FileRequest& request, const QString& chosen);

// Where the dialog of a kind whose folder was last remembered opens: the remembered folder
// while it exists and belongs to no other bench than the working folder's, else the working
// folder.
QString ProposedFolder(const QString& remembered);

// Sets a file dialog up for the request: accept mode, file mode, filter, default suffix,
// proposed name, and the folder last used for its kind when that still exists, else the
// working folder; overwrite confirmation stays on.
void ApplyFileRequest(QFileDialog& dialog, const FileRequest& request);

// The program's chooser: a modal QFileDialog set up by ApplyFileRequest; the folder of the
// file chosen is remembered.
QString ChooseFileWithDialog(QWidget* parent, const FileRequest& request);
