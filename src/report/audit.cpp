#include "report/audit.h"

#include <cstring>
#include <string_view>

#include "report/panel.h"
#include "shared/run_state.h"

namespace dalk {

namespace {
constexpr const char* RULE =
    "--------------------------------------------------------------------------------\n\n";
}

bool open_audit() {
    LOG_OPEN = 0;
    if (AUDIT[0] == '\0') return true;
    LOG = dos::fopen(AUDIT, "at");
    if (!LOG) return false;
    LOG_OPEN = 1;
    return true;
}

void close_audit() {
    close_stream(LOG);
    LOG_OPEN = 0;
}

void write_audit_header() {
    if (LOG_OPEN != 1) return;
    dos::fprintf(LOG, "\n\n");
    dos::fprintf(LOG, "%s", RULE);
    dos::fprintf(LOG, "         Quorvel Consulting Services\n");
    dos::fprintf(LOG, " Search and Replace Utility  v1.1\n\n");
    dos::fprintf(LOG, "%s", RULE);
    dos::fprintf(LOG, " Input parameters:\n");
    dos::fprintf(LOG, "     Path For Files:           %s\n", PATH);
    dos::fprintf(LOG, "     Include Sub-directories:  %s\n", SUBS);
    dos::fprintf(LOG, "     File Specs:               %s  %s  %s\n", F_SPEC[0], F_SPEC[1], F_SPEC[2]);
    dos::fprintf(LOG, "     Search String:            <%s>\n", S_FROM);
    dos::fprintf(LOG, "     Search String Length:     %d\n", F_LEN);
    dos::fprintf(LOG, "     New    String:            <%s>\n", S_TO);
    dos::fprintf(LOG, "     New    String Length:     %d\n", T_LEN);
    dos::fprintf(LOG, "     Action:                   %s\n", sr_text[SR]);
    dos::fprintf(LOG, "     Audit Trail File Name:    %s, %s\n", AUDIT, summaries[SUMMARY]);
    dos::fprintf(LOG, "     Is CaSe SiGnIfIcAnT?:     %s\n\n", CSE);
}

namespace {
int unpadded(const char* text) {
    int n = static_cast<int>(std::strlen(text));
    while (n > 0 && text[n - 1] == ' ') --n;
    return n;
}
}  // namespace

void write_audit_stop(const char* message, const char* file, bool file_emptied) {
    if (LOG_OPEN != 1) return;
    if (!file) {
        dos::fprintf(LOG, "\n     Stopped: %.*s.\n", unpadded(message), message);
        return;
    }
    dos::fprintf(LOG, "\n     Stopped: %.*s. %.*s %s.\n", unpadded(message), message, unpadded(file), file,
                 file_emptied ? "may be cut short" : "was not changed");
}

void write_audit_passed_over(const char* why, const char* file) {
    if (LOG_OPEN != 1) return;
    dos::fprintf(LOG, "\n     Passed over: %s. %.*s was not changed.\n", why, unpadded(file), file);
}

void write_audit_note(const char* text) {
    if (LOG_OPEN != 1) return;
    dos::fprintf(LOG, "\n     %s\n", text);
}

void write_audit_same_file(const char* name, const char* first) {
    if (LOG_OPEN != 1) return;
    dos::fprintf(LOG, "\n%s (the same file as %s: passed over)", name, first);
    if (SUMMARY == SUMMARY_DETAIL) dos::fprintf(LOG, "\n");
}

void write_audit_file_line() {
    if (LOG_OPEN != 1) return;
    dos::fprintf(LOG, "\n%s", PATH_FILE);
    if (SUMMARY == SUMMARY_DETAIL) dos::fprintf(LOG, "\n");
}

// The records are written as they are, not through the format, so that a
// record of any length is written whole. The detail lines are written in
// pieces, which gives the bytes of "     [%s] " and "     [%s] From: "
// without formatting anything: they are written for every changed record.
void write_audit_detail(const char* as_read, size_t read_len, const char* as_changed, size_t changed_len,
                        bool changed_is_line) {
    if (LOG_OPEN != 1 || SUMMARY != SUMMARY_DETAIL) return;
    // The number and the text before the record, written at once: in a
    // file where most lines change, this line is written for each record.
    char head[6 + sizeof CNT_PRO_S + 8];
    size_t n = 0;
    auto add = [&](const char* text, size_t len) {
        std::memcpy(head + n, text, len);
        n += len;
    };
    add("     [", 6);
    const std::string_view number = records_searched_text();
    add(number.data(), number.size());
    if (SR == SR_SEARCH) add("] ", 2);
    else add("] From: ", 8);
    // A record is a line: an LF can only be its last character.
    dos::fwrite_line(head, n, LOG);
    dos::fwrite_line(as_read, read_len, LOG);
    if (SR == SR_SEARCH) return;
    dos::fwrite_line("                  To: ", 22, LOG);
    if (changed_is_line)
        dos::fwrite_line(as_changed, changed_len, LOG);
    else
        dos::fwrite_text(as_changed, changed_len, LOG);
}

}  // namespace dalk
