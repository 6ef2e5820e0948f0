// The window's texts in English and Chinese; the page follows the system's
// language as the browser reports it.

export interface Texts {
  help: string;
  service: string;
  minimise: string;
  close: string;
  loading: string;
  offlineTitle: string;
  offlineBody: (host: string) => string;
  retry: string;
  retrying: string;
  retryIn: (seconds: number) => string;
  offlineCaption: string;
  noHome: string;
}

const english: Texts = {
  help: "Help",
  service: "Customer service",
  minimise: "Minimise",
  close: "Close",
  loading: "Connecting…",
  offlineTitle: "You seem to be offline",
  offlineBody: (host) => `We couldn't reach ${host}. Check your network connection.`,
  retry: "Try again",
  retrying: "Trying…",
  retryIn: (s) => `Trying again in ${s} s`,
  offlineCaption: "offline",
  noHome: "No home page is set for this product.",
};

const chinese: Texts = {
  help: "帮助",
  service: "客服",
  minimise: "最小化",
  close: "关闭",
  loading: "正在连接…",
  offlineTitle: "网络似乎已断开",
  offlineBody: (host) => `无法连接到 ${host}，请检查网络连接。`,
  retry: "重试",
  retrying: "正在重试…",
  retryIn: (s) => `${s} 秒后自动重试`,
  offlineCaption: "离线",
  noHome: "此产品未设置主页。",
};

export function PickTexts(languages: readonly string[]): { lang: string; texts: Texts } {
  const first = (languages[0] ?? "en").toLowerCase();
  return first.startsWith("zh") ? { lang: "zh-CN", texts: chinese } : { lang: "en", texts: english };
}
