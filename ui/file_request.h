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

// Sets a file dialog up for the request: accept mode, file mode, filter, default suffix,
// proposed name; overwrite confirmation stays on.
void ApplyFileRequest(QFileDialog& dialog, const FileRequest& request);

// The program's chooser: a modal QFileDialog set up by ApplyFileRequest.
QString ChooseFileWithDialog(QWidget* parent, const FileRequest& request);
