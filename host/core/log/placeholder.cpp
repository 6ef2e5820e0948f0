// Replaced when the logging unit lands.
