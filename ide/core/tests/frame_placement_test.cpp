/*
 * Replays window events against a CFramePlacement and checks both its answers on the way and what
 * it would save at exit. A table row holds the events, the window's state at exit and the expected
 * placement; the loop at the end turns each event into one call on a new object and finishes with
 * ToSave. Moved and BackFromMaximized may answer with a rectangle to which the window should be
 * sent back. No real window takes part, so the order of events in a row is all that matters.
 */
#include "ide/core/frame_placement.h"

#include <gtest/gtest.h>

#include <vector>

namespace obrenta {
namespace {

const Rect kPlace{200, 150, 1024, 720};  // the saved place
const Rect kElsewhere{0, 0, 1024, 720};  // where the manager shows a new window
// Differs from the saved place in position and size, so a result shows clearly which of the two
// was kept.
const Rect kUserPlace{40, 30, 900, 600};
const Rect kScreen{0, 0, 1280, 1024};  // a maximised or full-screen window
const Rect kSliver{0, 0, 403, 50};     // a maximised start brought back by the manager

struct Event {
  // kMoved and kDragged lead to the same method and differ only in the flag that tells it the user
  // is dragging.
  enum Kind {
    kRestore,
    kRestoreMaximized,
    kActivated,
    kProgram,
    kMoved,
    kDragged,
    kResized,
    kMaximized,
    kBackToNormal
  } kind;
  // Left empty for kActivated and kMaximized, whose calls take no rectangle.
  Rect rect;
  // Left out, it demands that the call answers with nothing, so each plain move in a row also
  // checks that the window is not sent back.
  std::optional<Rect> sentBack = std::nullopt;  // for kMoved, kDragged and kBackToNormal
};

// What the window looks like at exit. For a maximised or hidden window the current rectangle is
// the whole screen, so the place to save has to come from the earlier events.
struct Exit {
  Rect current;
  bool maximized = false;
  bool hidden = false;
};

// Each row: what happens to the window, and what its exit saves.
TEST(FramePlacement, EventSequencesAndWhatTheExitSaves) {
  // After Restore the first move away is answered with the saved place, once: Restore(kPlace),
  // then Moved(kElsewhere) gives kPlace, and a further Moved(kUserPlace) gives nothing and is
  // kept. Activation at the saved place, a drag or a placement by the program ends this settling
  // early, and later moves are taken as they come.
  struct Case {
    const char* what;
    std::vector<Event> events;
    Exit exit;
    // No value means that nothing may be saved. It is expected when the window was sent back but
    // exits before arriving: at kElsewhere nothing is saved, while the same events with an exit at
    // kPlace save kPlace.
    std::optional<WindowPlacement> saved;
  } cases[] = {
      {"nothing restored: the window is placed wherever it is", {}, {kElsewhere},
       WindowPlacement{kElsewhere, false}},
      {"shown elsewhere, sent back once, seen at its place, then moved by the user",
       {{Event::kRestore, kPlace}, {Event::kMoved, kElsewhere, kPlace}, {Event::kMoved, kPlace},
        {Event::kActivated, {}}, {Event::kMoved, kUserPlace}},
       {kUserPlace}, WindowPlacement{kUserPlace, false}},
      {"sized by the manager at its place, then shown elsewhere: still sent back",
       {{Event::kRestore, kPlace}, {Event::kResized, {200, 150, 1000, 700}},
        {Event::kMoved, kElsewhere, kPlace}},
       {kElsewhere}, std::nullopt},
      {"sized by the user, then maximised: the new size is kept",
       {{Event::kProgram, kPlace}, {Event::kResized, {200, 150, 800, 500}}}, {kScreen, true},
       WindowPlacement{{200, 150, 800, 500}, true}},
      {"shown elsewhere and sent back, the exit before it arrives: nothing saved",
       {{Event::kRestore, kPlace}, {Event::kMoved, kElsewhere, kPlace}}, {kElsewhere}, std::nullopt},
      {"sent back, no move seen since, but at its place",
       {{Event::kRestore, kPlace}, {Event::kMoved, kElsewhere, kPlace}}, {kPlace},
       WindowPlacement{kPlace, false}},
      {"the manager moves it again after the one send-back: it stays there",
       {{Event::kRestore, kPlace}, {Event::kMoved, kElsewhere, kPlace}, {Event::kMoved, kUserPlace}},
       {kUserPlace}, WindowPlacement{kUserPlace, false}},
      {"shown at its place and activated: a later move is the user's",
       {{Event::kRestore, kPlace}, {Event::kActivated, {}}, {Event::kMoved, kElsewhere}},
       {kElsewhere}, WindowPlacement{kElsewhere, false}},
      {"dragged while it settles: that place stays",
       {{Event::kRestore, kPlace}, {Event::kDragged, kUserPlace}}, {kUserPlace},
       WindowPlacement{kUserPlace, false}},
      {"put somewhere by the program: that place stays",
       {{Event::kRestore, kPlace}, {Event::kProgram, kUserPlace}, {Event::kMoved, kElsewhere}},
       {kElsewhere}, WindowPlacement{kElsewhere, false}},
      {"restored, then maximised without a move: kept maximised over its place",
       {{Event::kRestore, kPlace}, {Event::kMoved, kPlace}, {Event::kActivated, {}}},
       {kScreen, true}, WindowPlacement{kPlace, true}},
      {"maximised before the manager placed it",
       {{Event::kRestore, kPlace}}, {kScreen, true}, WindowPlacement{kPlace, true}},
      {"moved just before it was maximised: the move is kept",
       {{Event::kRestore, kPlace}, {Event::kActivated, {}}, {Event::kDragged, kUserPlace}},
       {kScreen, true}, WindowPlacement{kUserPlace, true}},
      {"restored maximised and left so",
       {{Event::kRestoreMaximized, kPlace}}, {kScreen, true}, WindowPlacement{kPlace, true}},
      {"restored maximised, then brought back to normal at its place",
       {{Event::kRestoreMaximized, kPlace}, {Event::kMaximized, {}},
        {Event::kBackToNormal, kPlace}, {Event::kMoved, kPlace}},
       {kPlace}, WindowPlacement{kPlace, false}},
      {"restored maximised, brought back as a sliver: put at its place, which is kept",
       {{Event::kRestoreMaximized, kPlace}, {Event::kMaximized, {}},
        {Event::kBackToNormal, kSliver, kPlace}, {Event::kResized, kSliver},
        {Event::kMoved, kSliver}, {Event::kMoved, kPlace}, {Event::kResized, kPlace}},
       {kPlace}, WindowPlacement{kPlace, false}},
      {"restored maximised: what it has before it shows maximised is not kept",
       {{Event::kRestoreMaximized, kPlace}, {Event::kResized, kSliver}, {Event::kMoved, kSliver},
        {Event::kBackToNormal, kSliver}, {Event::kMaximized, {}}},
       {kScreen, true}, WindowPlacement{kPlace, true}},
      {"back from a maximised start once: the next way back is the manager's",
       {{Event::kRestoreMaximized, kPlace}, {Event::kMaximized, {}},
        {Event::kBackToNormal, kPlace}, {Event::kDragged, kUserPlace}, {Event::kMaximized, {}},
        {Event::kBackToNormal, kUserPlace}, {Event::kResized, {40, 30, 800, 500}}},
       {{40, 30, 800, 500}}, WindowPlacement{{40, 30, 800, 500}, false}},
      {"restored maximised, dragged by the user before it showed so: that place stays",
       {{Event::kRestoreMaximized, kPlace}, {Event::kDragged, kUserPlace}}, {kScreen, true},
       WindowPlacement{kUserPlace, true}},
      {"never maximised, sized by the program, maximised by the user",
       {{Event::kProgram, kUserPlace}}, {kScreen, true}, WindowPlacement{kUserPlace, true}},
      {"full screen after a move: the normal rectangle",
       {{Event::kProgram, kPlace}, {Event::kDragged, kUserPlace}}, {kScreen, false, true},
       WindowPlacement{kUserPlace, false}},
      {"full screen while it still settles: nothing saved",
       {{Event::kRestore, kPlace}, {Event::kMoved, kElsewhere, kPlace}}, {kScreen, false, true},
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new object for each row, because it remembers whether it is still settling and whether it
    // already sent the window back.
    CFramePlacement placement;
    for (const Event& e : c.events) {
      switch (e.kind) {
        case Event::kRestore: placement.Restore({e.rect, false}); break;
        // With the flag set the window is expected to show maximised first, and its rectangles
        // before that are ignored unless the user drags it: the row with kSliver still saves
        // kPlace.
        case Event::kRestoreMaximized: placement.Restore({e.rect, true}); break;
        case Event::kActivated: placement.Activated(); break;
        // Counts as a settled place at once: a resize to 800 by 500 after it is kept, and so is a
        // later move.
        case Event::kProgram: placement.PlacedByProgram(e.rect); break;
        // While a restored window settles, a new size is not taken over: after a resize to 1000 by
        // 700 the next move away is still answered with kPlace.
        case Event::kResized: placement.Resized(e.rect); break;
        case Event::kMaximized: placement.Maximized(); break;
        // Only the first return after a maximised start can be corrected, and only once Maximized
        // was seen: kSliver is then answered with kPlace, but before Maximized it gets no answer.
        // A window already back at kPlace needs none.
        case Event::kBackToNormal:
          EXPECT_EQ(placement.BackFromMaximized(e.rect), e.sentBack);
          break;
        case Event::kMoved:
        case Event::kDragged:
          // The second argument is true for a drag, which is accepted even while the window
          // settles: the row that drags to kUserPlace expects no answer and saves that place.
          EXPECT_EQ(placement.Moved(e.rect, e.kind == Event::kDragged), e.sentBack);
          break;
      }
    }
    // Maximised or hidden, the last normal rectangle is saved instead of the current one: after a
    // drag to kUserPlace, an exit at kScreen saves kUserPlace, with the maximised flag passed on.
    // Hidden while still settling, nothing is saved.
    EXPECT_EQ(placement.ToSave(c.exit.current, c.exit.maximized, c.exit.hidden), c.saved);
  }
}

}  // namespace
}  // namespace obrenta
