// The serial port list in the windows: the port items of the "Serial Port"
// menu and the port combo box of the Build toolbar.
#pragma once

#include <wx/choice.h>
#include <wx/menu.h>

#include "ide/core/serial_port_list.h"

namespace obrenta {

// Removes every item of the menu, then inserts one item per entry in list
// order with the entry's text and command 33001 + index (at most 255).
void FillPortMenu(wxMenu& menu, const CSerialPortList& list);
// Removes every item of the combo box, then adds the entries in list order.
void FillPortChoice(wxChoice& choice, const CSerialPortList& list);

}  // namespace obrenta
