// Single-instance support: a second start of the program hands over to the
// running instance, whose main window then comes back to the front.
//
// The running instance's main window publishes itself under the instance
// property (InstanceListener); a second start that finds the instance mutex
// taken calls ActivateRunningInstance and ends when it succeeds.
#pragma once

#include <cstdint>
#include <string>

// The name the running main window is published under.
constexpr char kInstancePropertyName[] = "{C2570ADF-4B68-447A-AE99-99577EAAFFE7}";
// The copy-data record that asks the running instance to show itself; it
// carries no bytes.
constexpr uint32_t kActivateInstanceRecordId = 2050;
// How long a second start waits for the running window to handle it.
constexpr int kActivateInstanceTimeoutMs = 5000;

// Lets a window message through the message filter. Nothing here filters
// messages between the user's own processes, so there is no filter function
// to call: the answer is FALSE (0), as where the function does not exist,
// and nothing else happens.
int AllowWindowMessage(unsigned message, bool allow);

// Hands record 2050 to the main window of the running instance and waits up
// to 5000 ms for it to be handled. True when it was handled; false at once
// when no window of this user is published, false after the time-out when
// the window does not answer.
bool ActivateRunningInstance();

// ActivateRunningInstance, asked again while it fails, for up to `wait_ms`
// in all: a running instance that is still starting publishes its window
// only a moment later. True when the record was handled.
bool HandOverToRunningInstance(int wait_ms);

// True when the named mutex was already held by someone when asked; the
// mutex is not kept either way.
bool IsMutexPresent(const std::string& name);
