/*
 * Turns the command table into the main frame's menu bar, toolbars and accelerator entries. WxId
 * maps a command's number to the id wx events carry, so a menu item, a tool button and a key of
 * one command lead to the same event id. BuildMenuBar hands its submenus back through the map,
 * while FillToolbar and BuildAccelerators also take ids the table does not hold, which lets user
 * tools have buttons and keys.
 */
#include "ide/app/command_ui.h"

#include <wx/artprov.h>

#include "ide/app/frame_api.h"

namespace obrenta {

wxString MenuTextWithKey(const CommandDef& command) {
  wxString text = wxString::FromUTF8(command.text);
  // wx reads the part after the tab as the item's shortcut. A command with several keys shows its
  // first one here; BuildAccelerators registers the whole list.
  if (!command.keys.empty()) text += "\t" + wxString::FromUTF8(command.keys.front());
  return text;
}

wxBitmap CommandImage(const CommandDef& command) {
  wxBitmap bitmap;
  if (!command.image.empty())
    bitmap =
        wxArtProvider::GetBitmap(wxString::FromUTF8(command.image), wxART_TOOLBAR, wxSize(16, 16));
  // Also catches an image name that the art provider does not know.
  if (!bitmap.IsOk())
    bitmap = wxArtProvider::GetBitmap(wxART_NORMAL_FILE, wxART_TOOLBAR, wxSize(16, 16));
  return bitmap;
}

wxMenuBar* BuildMenuBar(std::map<int, wxMenu*>& popups) {
  auto* bar = new wxMenuBar;
  for (const MenuDef& def : MenuBarMenus()) {
    auto* menu = new wxMenu;
    for (const CommandDef& command : CommandTable()) {
      if (command.menu != def.name) continue;
      // The first item of a menu gets no separator, as nothing stands above it to divide.
      if (command.separatorBefore && menu->GetMenuItemCount() > 0) menu->AppendSeparator();
      switch (command.kind) {
        case MenuItemKind::Normal: menu->Append(WxId(command.id), MenuTextWithKey(command)); break;
        case MenuItemKind::Check:
          menu->AppendCheckItem(WxId(command.id), MenuTextWithKey(command));
          break;
        case MenuItemKind::Popup: {
          auto* popup = new wxMenu;
          // The recent lists number their entries from the popup's own
          // command, so those popup items take an id of their own.
          bool numbersEntries = command.id == CommandOfWxId(ID_FILE_MRU_FIRST) ||
                                command.id == CommandOfWxId(ID_RECENT_PROJECT_FIRST);
          menu->Append(numbersEntries ? wxID_ANY : WxId(command.id),
                       wxString::FromUTF8(command.text), popup);
          popups[command.id] = popup;
          break;
        }
        // Adds no item: the menu itself is recorded, so that entries can be put straight into it.
        case MenuItemKind::ToolList: popups[command.id] = menu; break;
      }
    }
    bar->Append(menu, wxString::FromUTF8(def.title));
  }
  return bar;
}

void FillToolbar(wxAuiToolBar& bar, const ToolbarDef& def, const ToolControlFactory& controls,
                 const CommandLabel& otherLabel, const CommandBitmap& userImage) {
  for (int id : def.buttons) {
    const CommandDef* command = id ? FindCommand(id) : nullptr;
    std::string other = !command && id && otherLabel ? otherLabel(id) : std::string();
    // Id 0 is a separator, and so is an id that neither the table nor otherLabel can name.
    if (!command && other.empty()) {
      bar.AddSeparator();
      continue;
    }
    wxString label = wxString::FromUTF8(PlainCommandText(command ? command->text : other));
    if (wxControl* control = controls ? controls(bar, id) : nullptr) {
      bar.AddControl(control, label);
      continue;
    }
    wxBitmap image = userImage ? userImage(id) : wxBitmap();
    if (!image.IsOk()) image = command ? CommandImage(*command) : CommandImage(CommandDef{});
    bar.AddTool(WxId(id), label, image, label);
  }
  // wxAuiToolBar lays its tools out only here, so this must follow the last added one.
  bar.Realize();
}

namespace {

void AddKeys(std::vector<wxAcceleratorEntry>& entries, int command,
             const std::vector<std::string>& keys) {
  for (const std::string& key : keys) {
    wxAcceleratorEntry entry;
    // A key text that wx cannot parse is left out, and the command's other keys still count.
    if (entry.FromString(wxString::FromUTF8(key))) {
      entry.Set(entry.GetFlags(), entry.GetKeyCode(), WxId(command));
      entries.push_back(entry);
    }
  }
}

}  // namespace

std::vector<wxAcceleratorEntry> BuildAccelerators(
    const std::map<int, std::vector<std::string>>& overrides) {
  std::vector<wxAcceleratorEntry> entries;
  for (const CommandDef& command : CommandTable()) {
    auto it = overrides.find(command.id);
    // An override replaces the whole key list, so an empty one leaves the command without keys.
    AddKeys(entries, command.id, it != overrides.end() ? it->second : command.keys);
  }
  // The loop above meets table commands only; this one adds the keys of ids outside the table.
  for (const auto& [id, keys] : overrides)
    if (!FindCommand(id)) AddKeys(entries, id, keys);
  return entries;
}

}  // namespace obrenta
