/*
 * Holds the shared globals and the few functions that treat them as a group. Closing a stream also
 * nulls its pointer, so a second close does nothing and returns 0.
 */
#include "shared/run_state.h"

#include <cstdio>
#include <cstring>

namespace dalk {

char PATH[30];
char SUBS[2];
char F_SPEC[3][30];
char S_FROM[51];
char F_LEN_S[3];
char ACTION[64];
char AUDIT[64];
char SUMM[64];
char S_TO[51];
char T_LEN_S[3];
char CSE[2];

int16_t F_LEN;
int16_t T_LEN;
int16_t SR = SR_SIMULATE;
int16_t SUMMARY = SUMMARY_DETAIL;

// In the order of SR_SEARCH, SR_REPLACE and SR_SIMULATE (0, 1, 2).
const char* const sr_text[3] = {
    "Search - No updating will be done",
    "Replace - Files WILL be updated",
    "Simulate - Log shows updates, but none done",
};
// The blank after "In Detail" makes both texts 10 characters long.
const char* const summaries[2] = {"In Detail ", "In Summary"};

int16_t LOG_OPEN;
int16_t KEEP_ENDS;
int16_t SKIP_BINARY;

int64_t CNT_FND, CNT_PRO, CNT_CHG, TOT_PRO, TOT_CHG, TOT_FIL;

char CNT_FND_S[9];
char CNT_PRO_S[9];
char CNT_CHG_S[9];
char TOT_DSP[9];

dos::Stream* LOG;
dos::Stream* IN;
dos::Stream* OUT;

char MSG[PATH_SIZE + 64];
char PATH_FILE[PATH_SIZE];

const char TEMP_FILE[9] = "DALK.TMP";

const char* compose_msg(const char* text, const char* name) {
    // Each call overwrites the last message, so name must not point into MSG; a text past 575
    // characters is cut.
    std::snprintf(MSG, sizeof MSG, "%s %s", text, name);
    return MSG;
}

int close_stream(dos::Stream*& s) {
    int closed = s ? dos::fclose(s) : 0;
    s = nullptr;
    return closed;
}

void close_run_streams() {
    // The results are dropped here: a caller that must know of a failed write closes that stream
    // itself first.
    close_stream(LOG);
    close_stream(IN);
    close_stream(OUT);
    LOG_OPEN = 0;
}

void reset_run_state() {
    std::memset(PATH, 0, sizeof PATH);
    std::memset(SUBS, 0, sizeof SUBS);
    std::memset(F_SPEC, 0, sizeof F_SPEC);
    std::memset(S_FROM, 0, sizeof S_FROM);
    std::memset(F_LEN_S, 0, sizeof F_LEN_S);
    std::memset(ACTION, 0, sizeof ACTION);
    std::memset(AUDIT, 0, sizeof AUDIT);
    std::memset(SUMM, 0, sizeof SUMM);
    std::memset(S_TO, 0, sizeof S_TO);
    std::memset(T_LEN_S, 0, sizeof T_LEN_S);
    std::memset(CSE, 0, sizeof CSE);
    F_LEN = T_LEN = 0;
    SR = SR_SIMULATE;
    SUMMARY = SUMMARY_DETAIL;
    LOG_OPEN = 0;
    KEEP_ENDS = 0;
    SKIP_BINARY = 0;
    CNT_FND = CNT_PRO = CNT_CHG = TOT_PRO = TOT_CHG = TOT_FIL = 0;
    CNT_FND_S[0] = CNT_PRO_S[0] = CNT_CHG_S[0] = TOT_DSP[0] = '\0';
    // The pointers are only forgotten, so streams still open must go through close_run_streams
    // before this.
    LOG = IN = OUT = nullptr;
    MSG[0] = '\0';
    PATH_FILE[0] = '\0';
}

}  // namespace dalk
