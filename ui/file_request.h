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
struct FolderMemory {
    std::function<QString(const char* key)> recall;  // empty text: nothing remembered
    std::function<void(const char* key, const QString& folder)> remember;
};
void SetFolderMemory(FolderMemory memory);

// The settings key of the request's kind of file, from its default suffix; nullptr for a kind
// that is not remembered.
const char* FolderKey(const FileRequest& request);

// Remembers the folder of a path chosen for the request.
void RememberChosenFolder(const FileRequest& request, const QString& chosen);

// Sets a file dialog up for the request: accept mode, file mode, filter, default suffix,
// proposed name, and the folder last used for its kind when that still exists, else the
// working folder; overwrite confirmation stays on.
void ApplyFileRequest(QFileDialog& dialog, const FileRequest& request);

// The program's chooser: a modal QFileDialog set up by ApplyFileRequest; the folder of the
// file chosen is remembered.
QString ChooseFileWithDialog(QWidget* parent, const FileRequest& request);
