// The publisher's page below the title strip. The window never waits for it:
// the address is tried first, and while it cannot be reached the page shows
// an offline state that tries again by itself, when the system says the
// network is back, and when the user asks.

const kProbeTimeoutMs = 8000;
const kRetryDelaysS = [3, 5, 10, 20, 30];

export type PublisherState = "loading" | "online" | "offline";

export interface PublisherView {
  onState: (state: PublisherState) => void;
  onCountdown: (secondsLeft: number | null) => void;
}

// Whether the server answers at all. An opaque ("no-cors") answer is enough:
// the frame shows whatever it is, and only a failed connection or a time-out
// means the page cannot be shown.
async function Reachable(address: string): Promise<boolean> {
  const abort = new AbortController();
  const timer = window.setTimeout(() => abort.abort(), kProbeTimeoutMs);
  try {
    await fetch(address, { mode: "no-cors", cache: "no-store", signal: abort.signal });
    return true;
  } catch {
    return false;
  } finally {
    window.clearTimeout(timer);
  }
}

export class PublisherFrame {
  private attempt = 0;
  private retryTimer = 0;
  private countdownTimer = 0;
  private busy = false;

  constructor(
    private readonly frame: HTMLIFrameElement,
    private readonly address: string,
    private readonly view: PublisherView,
  ) {
    window.addEventListener("online", () => this.Retry());
  }

  async Retry(): Promise<void> {
    if (this.busy) return;
    this.busy = true;
    this.StopTimers();
    this.view.onState("loading");
    const reachable = await Reachable(this.address);
    this.busy = false;
    if (reachable) {
      this.attempt = 0;
      this.frame.src = this.address;
      this.view.onState("online");
      return;
    }
    this.view.onState("offline");
    this.ScheduleRetry();
  }

  private ScheduleRetry(): void {
    const delay = kRetryDelaysS[Math.min(this.attempt, kRetryDelaysS.length - 1)];
    this.attempt += 1;
    let left = delay;
    this.view.onCountdown(left);
    this.countdownTimer = window.setInterval(() => {
      left -= 1;
      this.view.onCountdown(Math.max(left, 0));
    }, 1000);
    this.retryTimer = window.setTimeout(() => this.Retry(), delay * 1000);
  }

  private StopTimers(): void {
    window.clearTimeout(this.retryTimer);
    window.clearInterval(this.countdownTimer);
    this.view.onCountdown(null);
  }
}
