#pragma once

#include <QString>
#include <functional>

class QWidget;

// What a page asks of a save-file dialog. Pages ask through a SaveFileChooser, so tests answer
// without a modal dialog.
struct SaveFileRequest {
    QString filter;         // Qt's form: "PNG Files (*.png);;All Files (*)"
    QString defaultSuffix;  // added to a name typed without one
    QString proposedName;   // the name the dialog starts with; may be empty
};

// The chosen path, or an empty text when the user cancels.
using SaveFileChooser = std::function<QString(QWidget* parent, const SaveFileRequest& request)>;

// The program's chooser: a modal save dialog with the request's filter, suffix and name, which
// asks before overwriting an existing file.
QString ChooseSaveFileWithDialog(QWidget* parent, const SaveFileRequest& request);
