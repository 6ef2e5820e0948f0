// Anchors the core library so it links while its units are few.
