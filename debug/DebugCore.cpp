// The debug window's core (poll schedule, channel model) grows here.
