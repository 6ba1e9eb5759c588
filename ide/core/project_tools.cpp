// The project's tool runs: build, syntax check, download, dependency list,
// tags and the simulator.
#include <cerrno>
#include <cstdio>

#include "ide/core/project.h"
#include "ide/core/text_util.h"
#include "ide/core/tool_commands.h"
#include "platform/user_files.h"
#include "preprocessor/dependency_list.h"

namespace obrenta {

namespace {
// Writes a file the tools read; a failure is reported and the run goes on
// with whatever the file holds.
void WriteToolFile(IProjectHost& host, const std::string& path, const std::string& text) {
  if (!pelmora::ReplaceFileWhole(path, text)) host.ReportFileError(path, errno);
}
}  // namespace

bool CPelmoraProject::RunTool(const ToolCommand& command, bool showError, int kind) {
  pelmora::ProcessError error = CToolRun::Start(command, kind, m_host);
  if (!error) {
    SetRunning(kind, true);
    return true;
  }
  if (showError) m_host.ShowError(ToolStartErrorText(command, error));
  SetRunning(kind, false);
  return false;
}

void CPelmoraProject::Build() {
  m_host.ClearOutput();
  if (m_Sources.files.empty()) {
    m_host.PostLine("-- Nothing to build! --", kToolNotice);
    return;
  }
  std::string responseFile = ProjectFilePath(".rsp");
  std::remove(responseFile.c_str());
  WriteToolFile(
      m_host, responseFile,
      ResponseFileText(RelativePaths(m_Resources), BaseName() + ".kobj", RelativePaths(m_Sources)));
  if (RunTool(BuildCommand(m_folders, m_strFolder, BaseName()), true, kToolBuild))
    m_host.PostLine(StartText(kToolBuild), kToolNotice);
}

void CPelmoraProject::CheckSyntax(const std::string& file) {
  m_host.ClearOutput();
  if (RunTool(SyntaxCheckCommand(m_folders, file), true, kToolSyntaxCheck))
    m_host.PostLine(StartText(kToolSyntaxCheck), kToolNotice);
}

void CPelmoraProject::Download(const std::string& port) {
  m_host.ClearOutput();
  if (RunTool(DownloadCommand(m_folders, port, ProjectFilePath(".hex")), true, kToolDownload))
    m_host.PostLine(StartText(kToolDownload), kToolNotice);
}

void CPelmoraProject::UpdateDependencies() {
  std::string depsFile = ProjectFilePath(".deps");
  WriteToolFile(m_host, depsFile,
                DependencyListText(RelativePaths(m_Sources), RelativePaths(m_Headers)));
  RunTool(DependenciesCommand(m_folders, m_strFolder, depsFile), false, kToolDependencies);
}

void CPelmoraProject::UpdateTags() {
  // The driver leaves no dependency list when there was no source to
  // preprocess; the list of such a project is empty.
  std::string list;
  if (!pelmora::ReadFileWhole(ProjectFilePath(".deps"), list)) list.clear();
  RunTool(TagsCommand(m_folders, m_strFolder, ProjectFilePath(".tags"),
                      embrith::DependencyListNames(list)),
          false, kToolTags);
}

void CPelmoraProject::Simulate() {
  m_host.OpenInConsole(SimulatorCommand(m_folders, m_strFolder, BaseName()));
}

bool OnToolFinished(CPelmoraProject* project, IToolSink& sink, int kind, int exitCode) {
  std::string text = FinishedText(kind, exitCode);
  if (text.empty()) return false;
  if (project) project->SetRunning(kind, false);
  sink.PostLine(text, kToolNotice);
  if (kind == kToolDependencies && exitCode == 0 && project) project->UpdateTags();
  return true;
}

}  // namespace obrenta
