// A program that links Qt Core and does nothing of its own: the peak memory and start time
// that any program linking Qt Core starts from (beside upsfw-cli show in bench_reader).
#include <QString>

int main(int argc, char**) { return QString::number(argc).isEmpty() ? 1 : 0; }
