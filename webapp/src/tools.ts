// The product's tools: command lines from preload.json, started when the
// window opens and ended when it closes. The host tells each tool's process
// id through a start callback, a global function named by text.

const kStartCallback = "OrvexToolStarted";
const kOutputCallback = "OrvexToolOutput";
// How long closing waits for start callbacks that are still on their way.
const kStartWaitMs = 2000;

export class ToolRunner {
  private readonly processIds: number[] = [];
  private pending = 0;

  constructor() {
    const callbacks = window as unknown as Record<string, (data: string) => void>;
    callbacks[kStartCallback] = (pid: string) => {
      this.pending = Math.max(0, this.pending - 1);
      const id = Number(pid);
      if (Number.isInteger(id) && id > 4) this.processIds.push(id);
    };
    callbacks[kOutputCallback] = (data: OrvexCallbackData) => {
      console.debug("tool:", decodeURIComponent(data.replace(/\+/g, " ")));
    };
  }

  Start(commandLines: readonly string[]): void {
    for (const commandLine of commandLines) {
      this.pending += 1;
      SYS("AsyncStartRun", commandLine, "", false, kStartCallback, kOutputCallback);
    }
  }

  // Ends every tool that was started, after waiting a moment for ids that
  // have not arrived yet (a close right after the start).
  async StopAll(): Promise<void> {
    const deadline = Date.now() + kStartWaitMs;
    while (this.pending > 0 && Date.now() < deadline)
      await new Promise((done) => window.setTimeout(done, 20));
    for (const id of this.processIds.splice(0)) SYS("TerminateProcess", id);
  }
}
