#include "app/app.hpp"

int main(int argc, char** argv) { return vellora::app::run(argc, argv); }
