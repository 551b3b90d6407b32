B=/work/wt/speed/build
g++ -std=c++20 -O2 -g -I/work/wt/speed/src harness.cpp -o harness $B/libdalk_dialogue.a $B/libdalk_engine.a $B/libdalk_report.a $B/libdalk_help.a $B/libdalk_shared.a $B/libdalk_platform.a -ltinfo
