// Prints, one JSON object a line, seeded random layouts with the boxes our two solvers give
// them, for the comparison script. Arguments: the number of seeds for each solver.
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "oracle_trees.hpp"

int main(int argc, char** argv) {
  const long count = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 500;
  if (count <= 0) {
    std::fprintf(stderr, "[layout] the seed count must be positive\n");
    return 2;
  }
  for (long i = 0; i < count; ++i)
    for (const qm_oracle::OracleCase& c :
         {qm_oracle::flex_case(static_cast<std::uint32_t>(i + 1)),
          qm_oracle::group_case(static_cast<std::uint32_t>(i + 1))})
      std::cout << nlohmann::json{{"solver", c.solver},
                                  {"seed", c.seed},
                                  {"tree", c.tree},
                                  {"boxes", c.boxes}}
                       .dump()
                << '\n';
  return 0;
}
