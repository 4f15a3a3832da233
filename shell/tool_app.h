#pragma once

#include <QPointer>
#include <memory>

#include "files/ini_file.h"
#include "shell/message_sink.h"
#include "shell/owner_window.h"

// The application object: checks "PVTool.ini" in the working directory, then opens one chip
// window per configured slot under a hidden owner that ends the program after the last one.
class ToolApp {
public:
    explicit ToolApp(MessageSink messages = ShowMessageBox);
    ~ToolApp();
    ToolApp(const ToolApp&) = delete;
    ToolApp& operator=(const ToolApp&) = delete;

    // True when the event loop is to run: at least one chip window is open. False when the
    // program is to end; the reason has been shown already.
    bool InitInstance();

    // Closes every chip window as "Cancel" does, so positions are saved and the program ends
    // once the owner has counted them out. Before any chip window exists it answers an open
    // message box and ends the event loop.
    void CloseAllWindows();

    const IniFile& ini() const { return ini_; }
    // Gone once the last window has closed.
    OwnerWindow* owner() const { return owner_; }

private:
    IniFile ini_;
    MessageSink messages_;
    QPointer<OwnerWindow> owner_;
    bool ending_ = false;
};
