/*
 * Chooses the transport by connection type; any type but CONN_I2C is reported as misuse and
 * returns nullptr.
 */
#include "link/conn_interface.h"

#include "link/error_text.h"

ConnInterface* OpenConnection(int connType, int address, int options) {
    if (connType == CONN_I2C) {
        return OpenI2cConnection(static_cast<uint8_t>(address & 0xFF), options);
    }
    ReportError(LinkFailure::Misuse,
                "Invalid connType. Be sure you've defined desired _CONN_XXX !\n");
    return nullptr;
}
