#include "driver/staged_outputs.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/temp_folder.h"
#include "platform/user_files.h"

namespace driver {

namespace {

// The folder part of a path with its slash ("" for the current folder).
std::string FolderPart(const std::string& path) { return path.substr(0, path.rfind('/') + 1); }

bool IsWriteFailure(int error) {
  return error == ENOSPC || error == EDQUOT || error == EFBIG || error == EIO;
}

// Whether a write to `target` must go where it stands or through the
// platform's writer: a device or a pipe, a file that may not be written.
bool CannotBeRenamedOver(const std::string& target) {
  struct stat info;
  if (stat(target.c_str(), &info) != 0) return false;
  return !S_ISREG(info.st_mode) || access(target.c_str(), W_OK) != 0;
}

// The rights the output takes: the old file's, else those of a new file.
mode_t RightsFor(const std::string& target) {
  struct stat info;
  if (stat(target.c_str(), &info) == 0 && S_ISREG(info.st_mode)) return info.st_mode & 07777;
  return pelmora::NewFileMode();
}

// A temporary file beside `target`, else (a folder that takes no new file,
// a device) in the temporary folder; closed, for a program of the build to
// write. `beside` tells which.
std::unique_ptr<pelmora::StagedFile> StageFor(const std::string& target, bool& beside) {
  auto staged = std::make_unique<pelmora::StagedFile>();
  beside = !CannotBeRenamedOver(target) && staged->Create(FolderPart(target));
  if (!beside && !staged->Create(pelmora::TempFolder() + "/")) return nullptr;
  if (!staged->Finish({}, 0600, false)) return nullptr;
  return staged;
}

void ReportNoTemporaryFile(const std::string& path) {
  std::fprintf(stderr, "cannot create file: %s\n", path.c_str());
}

}  // namespace

std::string StagedOutputs::Stage(const std::string& path, OutputKind kind) {
  Output output;
  output.path = path;
  output.kind = kind;
  output.target = pelmora::WriteTarget(path);
  if (!output.target.empty()) output.staged = StageFor(output.target, output.beside);
  if (!output.staged) {
    ReportNoTemporaryFile(path);
    return "";
  }
  output.temporary = output.staged->Path();
  outputs_.push_back(std::move(output));
  return outputs_.back().temporary;
}

std::string StagedOutputs::StageImage(const std::string& bin, const std::string& hex) {
  Output binary, text;
  binary.path = bin;
  text.path = hex;
  binary.target = pelmora::WriteTarget(bin);
  text.target = pelmora::WriteTarget(hex);
  if (binary.target.empty() || text.target.empty()) {
    ReportNoTemporaryFile(binary.target.empty() ? bin : hex);
    return "";
  }
  imageBase_ = StageFor(binary.target, binary.beside);
  if (!imageBase_) {
    ReportNoTemporaryFile(bin);
    return "";
  }
  const std::string base = imageBase_->Path();
  binary.temporary = base + ".bin";
  text.temporary = base + ".hex";
  text.beside = binary.beside && FolderPart(text.target) == FolderPart(binary.target) &&
                !CannotBeRenamedOver(text.target);
  outputs_.push_back(std::move(binary));
  outputs_.push_back(std::move(text));
  return base;
}

StagedOutputs::Output* StagedOutputs::Find(const std::string& path) {
  for (Output& output : outputs_)
    if (output.path == path) return &output;
  return nullptr;
}

bool StagedOutputs::Write(const std::string& path, std::string_view bytes) {
  Output* output = Find(path);
  if (!output) return false;
  if (pelmora::ReplaceFileWhole(output->temporary, bytes, pelmora::FileSync::kNone)) return true;
  Report(*output, errno);
  return false;
}

void StagedOutputs::Ready(const std::string& path) {
  if (Output* output = Find(path)) output->ready = true;
}

void StagedOutputs::RemoveOnPublish(const std::string& path) { removals_.push_back(path); }

void StagedOutputs::RemoveTemporary(Output& output) {
  if (output.staged)
    output.staged->Discard();
  else if (!output.temporary.empty())
    std::remove(output.temporary.c_str());
  output.temporary.clear();
}

void StagedOutputs::Report(const Output& output, int error) const {
  if (output.kind == OutputKind::kPreprocessed)
    std::fprintf(stderr, "preprocessor: cannot write '%s': %s\n", output.path.c_str(),
                 std::strerror(error));
  else
    std::fprintf(stderr, "%s: %s\n",
                 IsWriteFailure(error) ? "cannot write file" : "cannot create file",
                 output.path.c_str());
}

bool StagedOutputs::PutInPlace(Output& output) {
  bool placed;
  if (output.beside && output.staged) {
    placed = chmod(output.temporary.c_str(), RightsFor(output.target)) == 0 &&
             output.staged->Publish(output.target);
  } else if (output.beside) {
    placed = pelmora::PublishFile(output.temporary, output.target, RightsFor(output.target));
  } else {
    std::string bytes;
    placed = pelmora::ReadFileWhole(output.temporary, bytes) &&
             pelmora::ReplaceFileWhole(output.path, bytes, pelmora::FileSync::kNone);
  }
  if (!placed) {
    Report(output, errno);
    return false;
  }
  if (!output.beside) RemoveTemporary(output);
  output.temporary.clear();
  return true;
}

bool StagedOutputs::RenameAll() {
  std::vector<Replaced> replaced;
  for (Output& output : outputs_) {
    if (!output.ready || !output.beside) continue;
    Replaced before{output.target, pelmora::LinkBeside(output.target), false};
    // A file that could not be linked is replaced all the same; only it
    // cannot be put back.
    before.existed = !before.kept.empty() || access(output.target.c_str(), F_OK) == 0;
    if (!PutInPlace(output)) {
      TakeBack(replaced);
      if (!before.kept.empty()) unlink(before.kept.c_str());
      return false;
    }
    replaced.push_back(std::move(before));
  }
  for (const Replaced& file : replaced)
    if (!file.kept.empty()) unlink(file.kept.c_str());
  return true;
}

void StagedOutputs::TakeBack(const std::vector<Replaced>& replaced) {
  for (auto file = replaced.rbegin(); file != replaced.rend(); ++file) {
    if (!file->kept.empty())
      rename(file->kept.c_str(), file->target.c_str());
    else if (!file->existed)
      unlink(file->target.c_str());
  }
}

bool StagedOutputs::Publish() {
  // The copies cannot be taken back: they go while nothing else has changed.
  for (Output& output : outputs_)
    if (output.ready && !output.beside && !PutInPlace(output)) {
      Discard();
      return false;
    }
  if (!RenameAll()) {
    Discard();
    return false;
  }
  for (const std::string& path : removals_) std::remove(path.c_str());
  removals_.clear();
  Discard();
  return true;
}

void StagedOutputs::Discard() {
  for (Output& output : outputs_) RemoveTemporary(output);
  outputs_.clear();
  imageBase_.reset();  // removes the base name itself
  removals_.clear();
}

int StagedOutputs::NamingUserFiles(const std::function<int()>& step,
                                   const NamePairs& alsoNamed) const {
  std::fflush(stderr);
  int capture = memfd_create("keelo-messages", MFD_CLOEXEC);
  int saved = capture >= 0 ? dup(2) : -1;
  if (saved < 0 || dup2(capture, 2) < 0) {
    if (saved >= 0) close(saved);
    if (capture >= 0) close(capture);
    return step();
  }
  int result = step();
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
  std::string text;
  char buffer[4096];
  ssize_t n;
  off_t offset = 0;
  while ((n = pread(capture, buffer, sizeof buffer, offset)) > 0) {
    text.append(buffer, static_cast<size_t>(n));
    offset += n;
  }
  close(capture);
  // The longest temporary name first: a base is the start of its files' names.
  NamePairs names = alsoNamed;
  for (const Output& output : outputs_)
    if (!output.temporary.empty()) names.emplace_back(output.temporary, output.path);
  std::sort(names.begin(), names.end(),
            [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
  for (const auto& [temporary, user] : names)
    for (size_t at = 0;
         !temporary.empty() && (at = text.find(temporary, at)) != std::string::npos;) {
      text.replace(at, temporary.size(), user);
      at += user.size();
    }
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
  return result;
}

}  // namespace driver
