/*
 * Runs the calculator inside the platform layer, which supplies its runtime.
 */
#include "calculator/calculator.hpp"
#include "platform/run.hpp"

int main(int argc, char** argv) {
    platform::run_program(argc, argv, [](screen::runtime& rt) { calculator::calculator_main(rt); });
}
