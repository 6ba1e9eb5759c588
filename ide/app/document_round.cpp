/*
 * Asks about a group of documents as one round and clears the modified flag of the dropped ones
 * only after the whole round has completed.
 */
#include "ide/app/document_round.h"

#include "ide/app/editor_doc.h"
#include "ide/core/save_round.h"

namespace obrenta {

namespace {

SaveAnswer AskAbout(wxDocument& document) {
  // Other document types answer only true or false, so a No there is reported as kSaved.
  if (auto* source = wxDynamicCast(&document, CSourceEditorDoc)) return source->AskToSave();
  return document.OnSaveModified() ? SaveAnswer::kSaved : SaveAnswer::kCancelled;
}

}  // namespace

bool SaveOrDropEach(const std::vector<wxDocument*>& documents, bool canCancel) {
  SaveRound round = AskAboutEach(
      documents.size(), [&](size_t i) { return AskAbout(*documents[i]); }, canCancel);
  if (!round.completed) return false;
  for (size_t i : round.dropped) documents[i]->Modify(false);
  return true;
}

}  // namespace obrenta
