// Running calls on the main thread, and waiting on it without blocking it.
//
// A worker that must run something on the main thread (an event the application wants there)
// queues the call and blocks until the main thread has run it. The main thread runs the queue in
// every wait loop of the media components (CheckSynchronize), and the application learns through
// the wake-up hook that a call is waiting, so an idle event loop can run it too.
#pragma once

#include <chrono>
#include <functional>

namespace corvell {

bool IsMainThread();
// Makes the calling thread the main thread (the thread that started the process is by default).
void SetMainThread();

// On the main thread: runs `call` at once. Elsewhere: queues it, wakes the main thread and waits
// until it has run. An exception thrown by `call` is raised again in the calling thread.
void CallInMainThread(const std::function<void()>& call);

// True on the main thread while it runs a call whose caller blocks until it has run (an event
// a worker raised there). Waiting there for workers to finish may never end: that caller, or a
// worker waiting for a lock it holds, cannot go on before the call returns.
bool IsRunningWaitedCall();

// Queues `call` for the main thread and returns at once (runs it at once on the main thread).
// For callers that must never block, such as the libraries' own threads: the main thread may be
// waiting for them inside a library call.
void PostToMainThread(std::function<void()> call);

// Runs every queued call (main thread only). Waits up to `timeout` for the first one when the
// queue is empty. Returns true when a call was run.
bool CheckSynchronize(std::chrono::milliseconds timeout = std::chrono::milliseconds(0));

// Called each time a call is queued, from the queuing thread.
void SetMainThreadWakeup(std::function<void()> wakeup);
// The application's message pump (for Qt: processing pending events); nothing when unset.
void SetPumpMessagesHook(std::function<void()> pump);
void PumpMessages();

// One round of a main-thread wait loop: queued calls, then window messages.
void WaitRound(std::chrono::milliseconds timeout);

}  // namespace corvell
