<?xml version="1.0" encoding="UTF-8"?>
<!-- The sites of one group with their states, and the group chooser. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
<xsl:include href="header.xsl"/>
<xsl:include href="menu.xsl"/>
<xsl:output method="html" encoding="ISO-8859-1" indent="no"/>

<xsl:template match="/">
<html>
<head>
<title>Orvo MultiSite</title>
<link rel="stylesheet" href="style.css" type="text/css"/>
</head>
<body>
<xsl:call-template name="header"/>
<div class="main">
<xsl:call-template name="menu"/>
<div class="content">
<h1>Sites</h1>
<form method="get" action="index.xml" class="inline">
Grupo:
<select name="GroupSelected" id="GroupSelected" onchange="this.form.submit()">
<xsl:for-each select="Index/Grupos/Grupo">
<option value="{Id}"><xsl:if test="GroupSelected"><xsl:attribute name="selected">selected</xsl:attribute></xsl:if><xsl:value-of select="Nome"/></option>
</xsl:for-each>
</select>
<input type="submit" class="button" value="Mostrar"/>
</form>
<table class="list" id="sites">
<tr><th></th><th>Id</th><th>Nome</th><th>Estado</th><th>Processo</th><th>Ações</th></tr>
<xsl:for-each select="Index/OrvoInstances/Orvo">
<tr id="site-{Identity}">
<td><img class="state" id="icon-{Identity}">
<xsl:attribute name="src"><xsl:choose>
<xsl:when test="State = 'ON'">img/orvoOk.png</xsl:when>
<xsl:when test="State = 'HALF'">img/pabxOff.png</xsl:when>
<xsl:otherwise>img/orvoOff.png</xsl:otherwise>
</xsl:choose></xsl:attribute></img></td>
<td><xsl:value-of select="Identity"/></td>
<td class="name"><a href="orvoConfigView.xml?Id={Identity}" class="site" title="{Name}"><xsl:value-of select="Name"/></a></td>
<td class="stateText"><span id="state-{Identity}"><xsl:call-template name="stateName"><xsl:with-param name="state" select="State"/></xsl:call-template></span><xsl:if test="Reason"><br/><small class="reason"><xsl:value-of select="Reason"/></small></xsl:if></td>
<td id="pid-{Identity}"><xsl:if test="ProcessId != 0"><xsl:value-of select="ProcessId"/></xsl:if></td>
<td class="actions">
<a href="startOrvo.xml?Id={Identity}">Iniciar</a>
<a href="stopOrvo.xml?Id={Identity}">Parar</a>
<a href="orvoConfigBasicEdit.xml?Id={Identity}"><img src="img/edit.png" alt="Editar" title="Editar"/></a>
<a href="removeOrvo.xml?Id={Identity}"><img src="img/trash.png" alt="Remover" title="Remover"/></a>
</td>
</tr>
</xsl:for-each>
</table>
<xsl:if test="not(Index/OrvoInstances/Orvo)"><p>Nenhum site neste grupo.</p></xsl:if>
<p><a href="addOrvo.xml">Adicionar site</a></p>
<script type="text/javascript">
// The states follow the consoles without reloading the page.
var orvoStateNames = {ON: 'Conectado', HALF: 'Sem central', OFF: 'Parado'};
function orvoRefresh() {
  fetch('orvoStates.html', {credentials: 'same-origin'}).then(function (r) { return r.text(); }).then(function (text) {
    if (!/^(\d+,(OFF|HALF|ON))?(;\d+,(OFF|HALF|ON))*$/.test(text)) return;
    text.split(';').forEach(function (item) {
      var parts = item.split(',');
      var cell = document.getElementById('state-' + parts[0]);
      var icon = document.getElementById('icon-' + parts[0]);
      var pid = document.getElementById('pid-' + parts[0]);
      if (!cell) return;
      cell.textContent = orvoStateNames[parts[1]];
      // A stopped console has no process any more.
      if (parts[1] === 'OFF' &amp;&amp; pid) pid.textContent = '';
      icon.src = parts[1] === 'ON' ? 'img/orvoOk.png' : (parts[1] === 'HALF' ? 'img/pabxOff.png' : 'img/orvoOff.png');
    });
  }).catch(function () {});
}
setInterval(orvoRefresh, <xsl:choose><xsl:when test="Index/RefreshMs"><xsl:value-of select="Index/RefreshMs"/></xsl:when><xsl:otherwise>5000</xsl:otherwise></xsl:choose>);
</script>
</div>
</div>
</body>
</html>
</xsl:template>

</xsl:stylesheet>
