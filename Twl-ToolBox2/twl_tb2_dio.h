// The progress dialog of the dialog tools (`Dio`): runs a tool's job on a
// worker thread of its own under a modal dialog with up to ten named phases,
// an overall bar, a bar for the running phase and a three-line status text.
// The dialog closes once closing has been asked for (by the user or by the
// worker's completion) and the worker has set its finished flag.
//
// Threads: Twl_Tb2_DioDoDialogIo runs on the tool's user-interface thread;
// every other function is for the worker thread (or the user-interface thread
// itself) and waits until the dialog's thread has applied the change. Each of
// them does nothing for a null context or a context without a dialog.
// Formatted texts are cut to 999 characters.
#pragma once

#include <cstdint>

#include "common/dio_context.h"
#include "common/export.h"

namespace platform::ui {
class Window;
}

extern "C" {

// Creates the dialog, runs `worker` on a new thread with the context, shows
// the dialog modally over `parent` (may be null) until it ends, and returns
// the context's return value: 2 unless the worker set another, also when the
// dialog cannot be made. A null title shows "TREVALO I/O". When the worker
// thread cannot be started the dialog says so and ends once the user closes
// it, returning 2.
TWL_EXPORT int Twl_Tb2_DioDoDialogIo(platform::ui::Window* parent, const char* title, DioWorkerProc worker,
                                     void* value1, void* value2, void* value3);

// The caption: `title`, or "TREVALO I/O" for null.
TWL_EXPORT void Twl_Tb2_DioSetDlgTitle(DioContext* context, const char* title);

// Phase 0..9 (others are ignored): the text of its tick box, which is then
// shown; the number of phases grows to phase + 1.
TWL_EXPORT void Twl_Tb2_DioSetDlgPhaseTxt(DioContext* context, int phase, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Phase 0..9: its tick box turns from grey to black; the phase bar is hidden
// and set to 0.
TWL_EXPORT void Twl_Tb2_DioSetDlgPhaseActive(DioContext* context, int phase);

// Phase 0..9: ticks its box, shows the phase bar at `per_mille` and moves the
// overall bar to the phase's share of the whole.
TWL_EXPORT void Twl_Tb2_DioSetDlgPhaseProgress(DioContext* context, int phase, int per_mille);

// Phase 0..9: ticks its box, moves the overall bar to the end of the phase,
// hides the phase bar and sets it to 0.
TWL_EXPORT void Twl_Tb2_DioSetDlgPhaseDone(DioContext* context, int phase);

// The status text (three centred lines).
TWL_EXPORT void Twl_Tb2_DioSetDlgStatusTxt(DioContext* context, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// The value Twl_Tb2_DioDoDialogIo returns.
TWL_EXPORT void Twl_Tb2_DioSetDlgReturnVal(DioContext* context, int32_t value);

// Shows the error as the status text and relabels the button "&CLOSE"; the
// dialog stays open until the user closes it.
TWL_EXPORT void Twl_Tb2_DioThreadHasError(DioContext* context, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// Asks the dialog to close (it ends once the worker has set finished) and
// relabels the button "&CLOSE".
TWL_EXPORT void Twl_Tb2_DioThreadIsCompleted(DioContext* context);

}  // extern "C"
