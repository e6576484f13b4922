procedure Bump(var V); begin V := V + 1; end; function Two(A, B); begin Result := A + B; end;
X := 1; Bump(X); Result := Two(X, 2);