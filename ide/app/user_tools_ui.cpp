#include "ide/app/user_tools_ui.h"

#include <map>
#include <memory>

#include "ide/app/frame_api.h"
#include "ide/core/command_table.h"
#include "ide/core/tool_commands.h"
#include "ide/core/tool_kind.h"

namespace obrenta {

namespace {

// Forwards a tool's lines and drops its end notice (the environment shows
// no end text for user tools).
class CUserToolSink : public IToolSink {
 public:
  explicit CUserToolSink(IToolSink& output) : m_output(output) {}
  void PostLine(std::string line, int kind) override { m_output.PostLine(std::move(line), kind); }
  void PostFinished(int, int) override {}

 private:
  IToolSink& m_output;
};

}  // namespace

void FillUserToolsMenu(wxMenu& menu, const std::vector<UserTool>& tools) {
  for (int id = ID_USER_TOOL_FIRST; id <= ID_USER_TOOL_LAST; ++id)
    if (wxMenuItem* item = menu.FindItem(WxId(id)); item && item->GetMenu() == &menu)
      menu.Destroy(item);
  size_t position = 0;
  for (const UserTool& tool : tools) {
    if (position == static_cast<size_t>(kMaxUserTools)) break;
    menu.Insert(position, WxId(ID_USER_TOOL_FIRST + static_cast<int>(position)),
                wxString::FromUTF8(tool.name));
    ++position;
  }
}

std::string RunUserTool(const UserTool& tool, const std::string& itemPath, IToolSink& output) {
  // The sink outlives every run: one per output, kept for the program's life.
  static std::map<IToolSink*, std::unique_ptr<CUserToolSink>> sinks;
  auto& sink = sinks[&output];
  if (!sink) sink = std::make_unique<CUserToolSink>(output);
  ToolCommand command = UserToolCommand(tool, itemPath);
  pelmora::ProcessError error = CToolRun::Start(command, kToolNotice, *sink, RunAtExit::kLeave);
  return error ? ToolStartErrorText(command, error) : std::string();
}

}  // namespace obrenta
