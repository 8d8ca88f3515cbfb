// `szlc export`: the code table as a Rime schema and an fcitx5 table.
#pragma once

// argv[0] is the first argument after "export".
int szlc_export(int argc, char** argv);
