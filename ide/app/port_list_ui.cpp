/*
 * Fills the port menu and the port combo box from the list, emptying each first so that a repeated
 * call leaves no old entries behind.
 */
#include "ide/app/port_list_ui.h"

#include "ide/app/editor_text.h"
#include "ide/app/frame_api.h"

namespace obrenta {

void FillPortMenu(wxMenu& menu, const CSerialPortList& list) {
  while (menu.GetMenuItemCount() > 0) menu.Destroy(menu.FindItemByPosition(0));
  for (const auto& [command, text] : list.MenuItems()) menu.Append(WxId(command), ToWx(text));
}

void FillPortChoice(wxChoice& choice, const CSerialPortList& list) {
  choice.Clear();
  for (const std::string& entry : list.Entries()) choice.Append(ToWx(entry));
}

}  // namespace obrenta
