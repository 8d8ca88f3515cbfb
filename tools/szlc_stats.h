#pragma once
// `szlc stats szl.dat --freq dict.txt`: typing-cost figures of a table.
int szlc_stats(int argc, char** argv);
