/*
 * Compares a file's recorded identity with its present one and words the question to ask before
 * saving over it.
 */
#include "ide/core/disk_change.h"

namespace obrenta {

DiskChange ChangeOnDisk(const pelmora::FileIdentity& known,
                        const std::optional<pelmora::FileIdentity>& now) {
  if (!now) return DiskChange::kGone;
  return *now == known ? DiskChange::kNone : DiskChange::kChanged;
}

std::string OverwriteQuestion(const std::string& path, DiskChange change) {
  // Any value but kGone gets the "changed" wording, kNone included, so the caller has to rule out
  // kNone first.
  const char* what = change == DiskChange::kGone ? "was removed or renamed by another program"
                                                 : "was changed by another program";
  return "The file \"" + path + "\" " + what +
         " since it was opened or saved here.\n\nSave the text of the editor over it? No leaves "
         "the file as it is.";
}

}  // namespace obrenta
