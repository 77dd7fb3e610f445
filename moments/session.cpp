/*
 * Settles what a run starts from, the start time and the processor class, and hands both on:
 * StartSession builds the header they come from, JoinSession takes one ready made.
 */
#include "moments/session.h"

#include <utility>

#include "cpuid/cpuid.h"
#include "keyentry/key_entry.h"
#include "moments/moments.h"
#include "recording/player.h"

namespace moments {

recording::Header StartSession(SessionStart start) {
    recording::Header header;
    header.startHundredths = start.timeOfDay;
    header.startGiven = true;
    if (start.replay != nullptr) {
        // The recording's header replaces the one above whole, so a start it lacks is filled in
        // again from the time of day.
        header = start.replay->header;
        if (!header.startGiven) header.startHundredths = start.timeOfDay;
        header.startGiven = true;
    }
    // Set after both other sources, so it wins: a recorded 100 and a clock of 500 start the
    // program at 500.
    if (start.clock) header.startHundredths = *start.clock;
    key_entry::SetStartTimeOfDay(header.startHundredths);
    if (start.replay != nullptr) {
        // The bots' keys are in the recording: the bots themselves play only in a new session.
        SetProcessorClass(header.cpuClass);
        recording::Play(std::move(start.replay->entries), start.replay->cut);
    } else {
        header.cpuClass = ClassifyProcessor();
        SetProcessorClass(header.cpuClass);
        seats::AddRecordedSeats(start.seats, header);
        if (start.installBots != nullptr)
            start.installBots(start.seats.bots, start.seats.seed, start.answerWait);
    }
    return header;
}

void JoinSession(const recording::Header& header) {
    key_entry::SetStartTimeOfDay(header.startHundredths);
    SetProcessorClass(header.cpuClass);
}

}  // namespace moments
