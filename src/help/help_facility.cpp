// The kit's help facility: the registration (WHELPDEF, WHELPWIN) and what
// the help key does when it is read from the keyboard.
#include <cstdio>

#include "ascii/ascii.h"

#include "help/dos_help_bytes.h"
#include "help/help.h"
#include "help/help_file.h"
#include "help/help_pages.h"
#include "help/help_writer.h"
#include "kit/help_category.h"
#include "kit/keyboard.h"
#include "kit/screen.h"
#include "kit/window.h"

namespace kit {

namespace {

struct Definition {
    bool registered = false;
    char file[128] = {};
    KeyCode key = 0;
    dalk::HelpLook look{};
    void (*open_hook)() = nullptr;
    // The help window; the kit's own default until WHELPWIN sets it.
    int srow = 3, scol = 8, erow = 21, ecol = 71;
    int btype = 0;
    bool title = true;
};

Definition def;
bool showing = false;

// What help sets aside while it is shown and puts back when it ends, even
// when a key read gives up on the way.
class Session {
public:
    Session() : category_(current_help_category()), cursor_(SCREEN.cursor), keys_(take_hot_keys()) {
        showing = true;
    }
    ~Session() {
        restore_hot_keys(keys_);
        set_help_category(category_);
        SHOWCUR();
        SCREEN.cursor = cursor_;
        screen_changed();
        showing = false;
    }
    int16_t category() const { return category_; }

private:
    int16_t category_;
    Cursor cursor_;
    HotKeys keys_;
};

void write_then_wait(dalk::HelpWriter& out, const char* what, const char* detail) {
    out.write_message(what);
    out.write_message(detail);
    out.write_message("\nPress a key to continue.");
    WAITKEY();
}

// The help window's contents for a category: its pages, or why there are none.
void show_category(int16_t category) {
    dalk::HelpWriter out(def.look.text, def.look.window);
    if (category == 0) {
        out.write_message("No help category defined.\nPress a key to continue.");
        WAITKEY();
        return;
    }
    dos::Stream* stream = dos::fopen(def.file, "rb");
    if (!stream) {
        write_then_wait(out, "Help file not found:  ", def.file);
        return;
    }
    dalk::DosHelpBytes bytes(stream);
    dalk::HelpFile file(bytes);
    if (file.find_number(category)) {
        dalk::show_pages(file, def.look);
    } else {
        char number[8];
        std::snprintf(number, sizeof number, "%d", category);
        write_then_wait(out, "Help category not found:  ", number);
    }
    dos::fclose(stream);
}

void show_help() {
    if (showing || !def.registered) return;
    Session session;
    if (!WOPEN(def.srow, def.scol, def.erow, def.ecol, def.btype, def.look.window, def.look.window))
        return;
    if (def.title) WTITLE("[ Help ]", 2, def.look.window);
    if (def.open_hook) def.open_hook();
    HIDECUR();
    int16_t category = session.category();
    show_category(category != 0 ? category : stacked_help_category());
    WCLOSE();
}

}  // namespace

void WHELPDEF(char* file, KeyCode key, int wattr, int tattr, int lattr, int hattr,
              void (*open_hook)()) {
    if (def.registered) unbind_hot_key(def.key);
    def.registered = false;
    if (!file) return;
    for (char* p = file; *p; ++p) *p = ascii::upper(*p);
    std::snprintf(def.file, sizeof def.file, "%s", file);
    def.key = key;
    uint8_t link = map_attr(static_cast<uint8_t>(lattr));
    def.look = {map_attr(static_cast<uint8_t>(wattr)), map_attr(static_cast<uint8_t>(tattr)), link,
                is_monochrome() ? reverse_attr(link) : map_attr(static_cast<uint8_t>(hattr))};
    def.open_hook = open_hook;
    bind_hot_key(key, show_help);
    def.registered = true;
}

void WHELPWIN(int srow, int scol, int erow, int ecol, int btype, int title) {
    def.srow = srow, def.scol = scol, def.erow = erow, def.ecol = ecol;
    def.btype = btype;
    def.title = title != 0;
}

}  // namespace kit

namespace dalk {

void reset_help() {
    kit::WHELPDEF(nullptr, 0, 0, 0, 0, 0, nullptr);
    kit::def = {};
    kit::showing = false;
    HLPNAME[0] = '\0';
}

}  // namespace dalk
