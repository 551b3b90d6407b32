#include "dialogue/menus.h"

#include "dialogue/add_shadow.h"
#include "kit/keyboard.h"
#include "kit/menu.h"
#include "kit/window.h"
#include "shared/notice.h"
#include "shared/run_state.h"

namespace dalk {

namespace {
// Pops a menu of texts in a window of style 0 in yellow on red, the bar on
// the item of the current choice; on a choice queues Home, the text, Ctrl-U
// and Enter, so that the form replaces the field's text and moves on.
void pick(int srow, int scol, int erow, int ecol, const char* const* texts, int count,
          int16_t& choice) {
    kit::HIDECUR();
    kit::WMENUBEG(srow, scol, erow, ecol, 0, 78, 78, add_shadow);
    for (int i = 0; i < count; ++i) kit::WMENUITEM(i, 0, texts[i], texts[i][0], i, 0, nullptr, 0, 0);
    kit::WMENUEND(choice, 2, 44, 1, 71, 79, 0, 113);
    int chosen = kit::WMENUGET();
    kit::SHOWCUR();
    if (chosen == -1) normal_exit();
    kit::KBPUT(kit::key::HOME);
    kit::KBPUTS(texts[chosen]);
    kit::KBPUT(kit::key::CTRL_U);
    kit::KBPUT(kit::key::ENTER);
    choice = static_cast<int16_t>(chosen);
}
}  // namespace

void pick_action() { pick(13, 24, 17, 70, sr_text, 3, SR); }

void pick_summary() { pick(14, 62, 17, 75, summaries, 2, SUMMARY); }

}  // namespace dalk
