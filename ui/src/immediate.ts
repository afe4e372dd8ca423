// React runs its work in tasks it queues with setImmediate when the page has
// one, else with a MessageChannel. WebKit carries a MessageChannel's messages
// through another of its processes, which is busiest while the program
// starts: each queued task then waits up to a few hundred milliseconds, and
// the first screens take several. A message a window posts to itself stays in
// the page, so setImmediate is given on top of that. Imported before React.

type Task = () => void;
type ImmediateHost = Window & { setImmediate?: (task: Task) => number };

const TOKEN = "lumetra:immediate";

/** Gives `host` a setImmediate running each task in a later task of the page, in order. */
export function installImmediate(host: ImmediateHost): void {
  if (typeof host.setImmediate === "function") return;
  const queue: Task[] = [];
  let handle = 0;
  host.addEventListener("message", (event) => {
    // Only this window's own posts: nothing from elsewhere runs a task.
    if (event.source !== host || event.data !== TOKEN) return;
    event.stopImmediatePropagation();
    queue.shift()?.();
  });
  host.setImmediate = (task: Task) => {
    queue.push(task);
    host.postMessage(TOKEN, "*");
    handle += 1;
    return handle;
  };
}

installImmediate(window);
