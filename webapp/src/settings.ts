// The product's own settings, read from preload.json beside the page: the
// publisher's addresses and the tools the product runs. A product's author
// edits these there; nothing about them is built into the script.

export interface PublisherSettings {
  name: string;
  home: string;
  help: string;
  service: string;
}

export interface AppSettings {
  publisher: PublisherSettings;
  tools: string[];
}

const kDefaults: AppSettings = {
  publisher: { name: "Orvex", home: "", help: "", service: "" },
  tools: [],
};

function text(value: unknown, fallback: string): string {
  return typeof value === "string" ? value : fallback;
}

// Reads what it understands and keeps the defaults for the rest, so a
// description with a typo still shows a window.
export function ParseSettings(description: unknown): AppSettings {
  if (typeof description !== "object" || description === null) return kDefaults;
  const root = description as Record<string, unknown>;
  const publisher = (typeof root.Publisher === "object" && root.Publisher !== null
    ? root.Publisher
    : {}) as Record<string, unknown>;
  const tools = Array.isArray(root.Tools)
    ? root.Tools.filter((t): t is string => typeof t === "string" && t.trim() !== "")
    : [];
  return {
    publisher: {
      name: text(publisher.Name, kDefaults.publisher.name),
      home: text(publisher.Home, ""),
      help: text(publisher.Help, ""),
      service: text(publisher.Service, ""),
    },
    tools,
  };
}

export async function LoadSettings(): Promise<AppSettings> {
  try {
    const answer = await fetch("../preload.json", { cache: "no-store" });
    return ParseSettings(await answer.json());
  } catch (error) {
    console.warn("preload.json could not be read:", error);
    return kDefaults;
  }
}
