// Noticing the replays the game writes while the client runs: the game's
// replay folder (Documents/Heroes of the Storm/Accounts of its Wine prefix)
// is watched with everything below it, and each new ".StormReplay" file is
// reported once the game has finished writing it; one written to again
// afterwards is reported as changed once it has settled.
#pragma once

#include <chrono>
#include <string>

// How long a replay written to after its report must stay unchanged before
// it counts as complete: a writer in pieces pauses between them.
constexpr std::chrono::milliseconds kReplaySettleTime{2000};

class CReplayTools {
 public:
  virtual ~CReplayTools();

  // Hears of new replays, on the watcher's own thread, and of changed ones,
  // on another thread of the watching.
  class SurveillanceCallback {
   public:
    // The full path of a replay that nobody writes any more.
    virtual void OnNewReplay(const std::string& path) = 0;
    // The full path of a replay whose content changed after it was
    // reported or listed (a writer that went on in pieces, one that was
    // still at work when the client started), once its size and
    // modification time have stayed as they are for kReplaySettleTime and
    // nobody writes it. Once for each content, and once after each
    // OnReplayWriting (then also when the file has gone or did not change
    // after all). Nothing by default.
    virtual void OnReplayChanged(const std::string& path);
    // The full path of a replay reported or listed that is still being
    // written to (another piece came, or a read of it failed while it had
    // not settled yet): what it holds now is a part. OnReplayChanged
    // follows once it has settled. Once until then; on a thread of the
    // watching or a reader's. Nothing by default.
    virtual void OnReplayWriting(const std::string& path);

   protected:
    virtual ~SurveillanceCallback() = default;
  };
};

// Starts watching the replay folder of the game's prefix (GetReplayFolder
// with the game_path setting) for `callback`, after stopping any watching
// already going on. Without that folder nothing is ever reported, and a
// folder made later is not picked up. Always false; UI thread.
bool StartWatching(CReplayTools::SurveillanceCallback* callback,
                   const std::string& game_path_setting);
// Stops watching: a wait for a replay still being written ends without a
// report, and a report in progress is waited for. Always false; UI thread,
// never from inside OnNewReplay or OnReplayChanged.
bool StopWatching();
// StopWatching when `callback` is the one being called: for a callback
// that is going away, whatever else may have started watching since.
void StopWatchingFor(CReplayTools::SurveillanceCallback* callback);
// Whether the watching waits for the replay at `path` to settle: it was
// reported or written to less than kReplaySettleTime ago, so a read of it
// that failed may have met a part. When so, the callback hears
// OnReplayChanged once it has settled (and OnReplayWriting now, unless it
// already heard it). Any thread.
bool ReplayStillBeingWritten(const std::string& path);
// Watches one more folder; false without watching or when the folder
// cannot be watched.
bool AddWatchDirectory(const std::string& folder);

// Whether a process still holds the file open for writing, the way a
// Windows program sharing it for reading only would refuse us: a read
// lease is refused while any descriptor of the file is open for writing,
// and broken by one opened while it is held. Another program's open never
// ends the client.
enum class ReplayWriteState {
  // Nobody writes it (or the file system cannot say, which counts alike).
  kComplete,
  kBeingWritten,
  // It cannot be opened (gone, or not ours to read): it never will be.
  kUnreadable,
};
ReplayWriteState ProbeReplayWrite(const std::string& path);
