// The shipped window: a title strip (drag, help, service, minimise, close)
// above the publisher's page, with an offline state while that page cannot
// be reached, and the product's tools running for as long as the window is
// open.
/// <reference path="../../kit/orvex.d.ts" />
import { PickTexts, Texts } from "./i18n";
import { PublisherFrame, PublisherState } from "./publisher";
import { AppSettings, LoadSettings } from "./settings";
import { ToolRunner } from "./tools";

// Opened in a plain browser (while designing the page) there is no bridge;
// the page still shows, its buttons do nothing.
const hasBridge = typeof SYS === "function";

function byId<T extends HTMLElement>(id: string): T {
  const element = document.getElementById(id);
  if (!element) throw new Error(`#${id} is missing from index.html`);
  return element as T;
}

function HostName(address: string): string {
  try {
    return new URL(address).host || address;
  } catch {
    return address;
  }
}

function ApplyTexts(lang: string, texts: Texts): void {
  document.documentElement.lang = lang;
  for (const element of document.querySelectorAll<HTMLElement>("[data-text]")) {
    const key = element.dataset.text as keyof Texts;
    const value = texts[key];
    if (typeof value !== "string") continue;
    if (element.tagName === "BUTTON" && element.classList.contains("icon")) {
      element.title = value;
      element.setAttribute("aria-label", value);
    } else {
      element.textContent = value;
    }
  }
}

function OpenInBrowser(address: string): void {
  if (!hasBridge || address === "") return;
  SYS("OpenUrl", address);
}

function WireStrip(settings: AppSettings, tools: ToolRunner): void {
  byId("strip").addEventListener("mousedown", (event) => {
    if (event.button !== 0 || (event.target as HTMLElement).closest("button")) return;
    if (hasBridge) SetWindowDraggabled(GetWindowHandle(), true);
  });
  byId("help").addEventListener("click", () => OpenInBrowser(settings.publisher.help));
  byId("service").addEventListener("click", () => OpenInBrowser(settings.publisher.service));
  byId("minimise").addEventListener("click", () => {
    if (hasBridge) SetWindowState(GetWindowHandle(), 1);
  });
  const close = byId<HTMLButtonElement>("close");
  close.addEventListener("click", async () => {
    close.disabled = true;
    if (!hasBridge) return;
    await tools.StopAll();
    Quit();
  });
}

async function Start(): Promise<void> {
  const { lang, texts } = PickTexts(navigator.languages ?? [navigator.language]);
  ApplyTexts(lang, texts);
  const settings = await LoadSettings();
  const name = settings.publisher.name;
  byId("product").textContent = name;
  document.title = name;

  const tools = new ToolRunner();
  WireStrip(settings, tools);
  if (hasBridge) tools.Start(settings.tools);

  const body = document.body;
  const countdown = byId("countdown");
  const home = settings.publisher.home;
  if (home === "") {
    byId("offline-body").textContent = texts.noHome;
    body.dataset.state = "offline";
    return;
  }
  byId("offline-body").textContent = texts.offlineBody(HostName(home));
  const frame = new PublisherFrame(byId<HTMLIFrameElement>("publisher"), home, {
    onState: (state: PublisherState) => {
      body.dataset.state = state;
      // The caption says it too: the desktop's window list shows it.
      document.title = state === "offline" ? `${name} · ${texts.offlineCaption}` : name;
      byId("retry").textContent = state === "loading" ? texts.retrying : texts.retry;
    },
    onCountdown: (seconds) => {
      countdown.textContent = seconds === null ? "" : texts.retryIn(seconds);
    },
  });
  byId("retry").addEventListener("click", () => frame.Retry());
  await frame.Retry();
}

document.addEventListener("DOMContentLoaded", () => {
  Start().catch((error) => console.error(error));
});
