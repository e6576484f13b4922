

uses MathLib; function Twice(X); begin Result := X * 3; end; var Counter = 10;
Result := Twice(Counter) + Limit;