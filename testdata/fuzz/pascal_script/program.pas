uses SysUtils;
const C = 2 + 3;
var A: Integer = 3; M: array[1..2, 0..1] of Integer;
function F(N; const B: Integer; D: Integer = 5): Integer;
var I, S;
begin
  S := 0;
  for I := 1 to N do S := S + I;
  if S > 10 then Exit(S) else Result := S + B + D;
end;
procedure P(out V); begin V := 9; end;
begin
  try
    case 'b' of 'a': A := 1; 'b', 'c': A := 2; else A := 0; end;
    while A < 10 do begin Inc(A); if A = 5 then continue; end;
    repeat Dec(A) until A < 0;
    for X in [1, 2, 3] do A := A + X;
    S := 'a'#13#10'b'#$41 + IntToStr($FF + 1e3);
    L := TStringList.Create; L.Add(S); L.Free;
  except
    on E: Exception do raise;
  finally
    Result := F(A, C) + M[2, 1];
  end;
end.
