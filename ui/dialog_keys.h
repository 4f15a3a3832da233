#pragma once

class QKeyEvent;

// Enter and Escape close a dialog; pages inside a chip window drop them instead. True, with the
// event accepted, when the key is one of them; the caller hands any other key on.
bool SwallowDialogKeys(QKeyEvent* event);
