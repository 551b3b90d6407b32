// The program's shared state: the run parameters that the form edits, the
// values derived from them, the six counters and their display texts, the
// three streams, the message text and the current file's name. Global for
// the program's lifetime; the dialogue, the engine and the reports all work
// on it, so it lives below all three.
#pragma once

#include <cstdint>

#include "dos/dos.h"

namespace dalk {

// Room for the DOS paths the walk builds: a directory is entered only when
// its path leaves room for a file's name (a backslash and 12 characters),
// so that no path is ever cut; a deeper one is named as not searched.
constexpr int PATH_SIZE = 512;

// Run parameters: fixed-size text buffers holding zero-terminated texts.
extern char PATH[30];
extern char SUBS[2];
extern char F_SPEC[3][30];
extern char S_FROM[51];
extern char F_LEN_S[3];
extern char ACTION[64];
extern char AUDIT[64];
extern char SUMM[64];
extern char S_TO[51];
extern char T_LEN_S[3];
extern char CSE[2];

// Derived values.
extern int16_t F_LEN;
extern int16_t T_LEN;
extern int16_t SR;       // the action: SR_SEARCH, SR_REPLACE or SR_SIMULATE
extern int16_t SUMMARY;  // the audit detail: SUMMARY_DETAIL or SUMMARY_NAMES

constexpr int16_t SR_SEARCH = 0;    // nothing is changed
constexpr int16_t SR_REPLACE = 1;   // files with a changed record are rewritten
constexpr int16_t SR_SIMULATE = 2;  // the audit trail shows what Replace would do
constexpr int16_t SUMMARY_DETAIL = 0;  // "In Detail": file names and changed records
constexpr int16_t SUMMARY_NAMES = 1;   // "In Summary": the file names alone

extern const char* const sr_text[3];
extern const char* const summaries[2];

// 1 while the audit trail LOG is open for the current run.
extern int16_t LOG_OPEN;

// 1 when Replace writes every record back with the line end it was read
// with (LF, CR-LF or none) and a file is read as bytes (a lone CR and a
// Ctrl-Z are ordinary bytes); 0 for DOS text mode. Set from the command
// line.
extern int16_t KEEP_ENDS;

// 1 when a file that the binary test refuses, or that the text rules
// would cut, is passed over without its message box, and the run's end
// says how many were; 0 shows the box for each. Set from the command line.
extern int16_t SKIP_BINARY;

// Counters of one run, in 64 bits: a run can count past 2^31 records.
extern int64_t CNT_FND;  // files searched
extern int64_t CNT_PRO;  // records searched in the current file
extern int64_t CNT_CHG;  // records changed in the current file
extern int64_t TOT_PRO;  // records searched in the run
extern int64_t TOT_CHG;  // records changed in the run
extern int64_t TOT_FIL;  // files changed in the run

// Display texts of the counters: "%ld" filled out with blanks to 8.
extern char CNT_FND_S[9];
extern char CNT_PRO_S[9];
extern char CNT_CHG_S[9];
extern char TOT_DSP[9];

// Streams: the audit trail, the file being read, the file being written.
extern dos::Stream* LOG;
extern dos::Stream* IN;
extern dos::Stream* OUT;

// Message text shown in the message box ("%s %s": a fixed text and a name).
extern char MSG[PATH_SIZE + 64];
// Composes MSG from a fixed text and a name; returns MSG.
const char* compose_msg(const char* text, const char* name);

// The current file's full name: directory path, backslash, name padded to 12.
extern char PATH_FILE[PATH_SIZE];

// The work file, in the current directory.
extern const char TEMP_FILE[9];

// Closes the stream, when one is open, and forgets it: the result of
// dos::fclose (EOF when a write to it failed), 0 when none was open.
int close_stream(dos::Stream*& s);
// Closes the three streams (those open) and marks the audit trail closed:
// what every end of the program does before it goes.
void close_run_streams();

// Puts every value above back to its initial value (start-up, and tests).
void reset_run_state();

}  // namespace dalk
