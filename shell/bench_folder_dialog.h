#pragma once

#include <QString>
#include <functional>

class QFileDialog;
class QWidget;

// Asks for a bench folder, the folder that holds PVTool.ini, when the program was started
// elsewhere (from the desktop menu it starts in the home folder). Gives the folder chosen, or
// an empty text when the user cancels. start is where the dialog opens.
using BenchFolderChooser = std::function<QString(const QString& start)>;

// Sets a folder dialog up for choosing the bench folder: folders only, its title, start.
void SetUpBenchFolderDialog(QFileDialog& dialog, const QString& start);

// The program's chooser: a modal folder dialog set up by SetUpBenchFolderDialog.
QString ChooseBenchFolderWithDialog(const QString& start);
